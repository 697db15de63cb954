#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A test site for the web-view tests: serves the real site folder over HTTPS, or answers
every ad page in one hostile or broken way (--mode). Prints its port, then serves until
killed. Each request is one line on stderr."""
import argparse
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time

HOSTILE_BANNER = """<!DOCTYPE html><html><head><meta charset="utf-8">
<style>html,body{margin:0;background:#fff7e8;overflow:hidden}
a{display:inline-block;width:60px;height:90px;background:#fff7e8;color:#fff7e8}</style></head>
<body>
<a id="file" href="file:///etc/passwd">f</a><a id="js" href="javascript:alert(1)">j</a><a id="data"
href="data:text/html,<b>x</b>">d</a><a id="intent" href="intent://x#Intent;scheme=http;end">i</a><a
id="nohost" href="https:///etc/passwd">n</a><a id="blank" target="_blank" href="file:///etc/shadow">b</a>
<script>
alert("a"); confirm("c"); prompt("p");
// Before the first load finishes nothing is intercepted: the engine must still refuse these.
try { location.href = "file:///etc/passwd"; } catch (e) {}
try { location.href = "data:text/html,<b>x</b>"; } catch (e) {}
var n = 0;
setInterval(function () {
  n++;
  try { window.open("https://127.0.0.1:1/popup" + n); } catch (e) {}
  try { window.open("file:///etc/passwd"); } catch (e) {}
  if (n % 10 == 0) { try { location.href = "intent://loop" + n + "#Intent;end"; } catch (e) {} }
}, 20);
</script></body></html>"""


EARLY_BANNER = """<!DOCTYPE html><html><head><meta charset="utf-8">
<style>html,body{margin:0;background:#fff7e8;overflow:hidden}
a{display:block;width:640px;height:100px}</style></head>
<body><a href="/ad/next.html">next</a><img src="/ad/stall" width="1" height="1"></body></html>"""


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("stub-site: %s\n" % (fmt % args))
        sys.stderr.flush()

    def send_body(self, status, body, ctype="text/html; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        mode = self.server.mode
        path = self.path.split("?")[0]
        page = path.rsplit("/", 1)[-1]
        is_ad = path.startswith("/ad/")
        if mode == "500" and is_ad:
            return self.send_body(500, b"<h1>500</h1>")
        if mode == "early" and is_ad:
            # A banner whose load never finishes (an image that never comes), with a link.
            if path == "/ad/stall":
                time.sleep(600)
                return
            if page in ("ad.html", "ad2.html"):
                return self.send_body(200, EARLY_BANNER.encode())
            if page == "next.html":
                return self.send_body(200, b"<html><body style='background:#fff7e8'>next</body></html>")
        if mode == "loop" and is_ad:
            # Redirects without end.
            n = int(page[4:]) if page.startswith("loop") else 0
            self.send_response(302)
            self.send_header("Location", "/ad/loop%d" % (n + 1))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode == "stall" and is_ad:
            time.sleep(600)
            return
        if mode == "hostile" and is_ad:
            if page in ("ad.html", "ad2.html"):
                return self.send_body(200, HOSTILE_BANNER.encode())
            if page == "ad9.html":
                # A page of 50 MB.
                chunk = b"<p>" + b"x" * 1020 + b"</p>\n"
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(chunk) * 50 * 1024 + 40))
                self.end_headers()
                self.wfile.write(b'<html><body style="background:#fff7e8">')
                for _ in range(50 * 1024):
                    self.wfile.write(chunk)
                return
            if page == "cm1.html" or path == "/ad/tofile":
                # A redirect, then one to a file.
                target = "/ad/tofile" if page == "cm1.html" else "file:///etc/passwd"
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        return super().do_GET()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--mode", default="site", choices=["site", "500", "stall", "loop", "hostile", "early"])
    a = p.parse_args()
    os.chdir(a.root)
    server = Server(("127.0.0.1", 0), Handler)
    server.mode = a.mode
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
