#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How much traffic the maker's site must absorb, from stated assumptions.

Every ad view of the game loads one page of the site; banners reload theirs every 46 s while
their screen is shown. This counts the page loads a player causes in a day, turns them into
requests and bytes (measured from the site folder), and prints the daily totals, the average
and peak request rates and a rough monthly cost. Change the assumptions on the command line;
the defaults are the ones docs/site.md reasons from.
"""

import argparse
import os
import re
import sys

# Page loads per player session, by where they come from. Each figure is an assumption about
# play, not a measurement; docs/site.md says why each is plausible.
SESSION = {
    # The title: its banner once per entry, and the launch window's interstitial at each entry.
    "title entries": 1.5,
    # Visits to a stage select page (each opens its banner).
    "stage select visits": 4.0,
    # Runs started; each ends in a clear or a failure.
    "runs": 14.0,
    # Share of runs that fail.
    "failure share": 0.7,
    # Pauses (each opens the pause window's banner and panel).
    "pauses": 0.5,
    # Seconds per session spent on screens that carry a banner (title, stage select, result,
    # failed, pause window): the time over which banners reload every 46 s.
    "banner seconds": 150.0,
}

REFRESH_S = 46  # a banner reloads on the 46th tick of its 1000 ms timer


def page_loads_per_session(s):
    runs = s["runs"]
    failures = runs * s["failure share"]
    clears = runs - failures
    loads = {
        "title banner": s["title entries"],
        "launch interstitial": s["title entries"],
        "stage select banner": s["stage select visits"],
        "result banner + panel": 2 * clears,
        "failed banner + panel": 2 * failures,
        "failure interstitial (every third)": failures / 3,
        "pause banner + panel": 2 * s["pauses"],
        "banner reloads": s["banner seconds"] / REFRESH_S,
    }
    return loads


def site_page_weight(root):
    """Mean requests and bytes of one ad page load, from the site folder's ad pages."""
    pages = []
    for dirpath, _, files in os.walk(root):
        if "/ad/" not in dirpath.replace(os.sep, "/") + "/":
            continue
        for name in files:
            if name.endswith(".html"):
                pages.append(os.path.join(dirpath, name))
    if not pages:
        return None
    total_requests = 0
    total_bytes = 0
    for page in pages:
        with open(page, "rb") as f:
            html = f.read()
        total_requests += 1
        total_bytes += len(html)
        # Local assets the page pulls in (src= and stylesheet href=), each one more request.
        for ref in re.findall(rb'(?:src|href)="([^"#:]+)"', html):
            if ref.endswith(b".html"):
                continue  # a link, not something the page loads
            asset = os.path.normpath(os.path.join(os.path.dirname(page), ref.decode()))
            if ref.startswith(b"/"):
                asset = os.path.join(root, ref.decode().lstrip("/"))
            if os.path.isfile(asset):
                total_requests += 1
                total_bytes += os.path.getsize(asset)
    return total_requests / len(pages), total_bytes / len(pages), len(pages)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--site", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                 "content", "site"),
                   help="the site folder whose ad pages are weighed (default: content/site)")
    p.add_argument("--daily-players", type=float, default=1_000_000)
    p.add_argument("--sessions", type=float, default=2.0, help="sessions per player a day")
    p.add_argument("--peak", type=float, default=3.0,
                   help="peak hour rate over the day's mean rate")
    p.add_argument("--cache-hit", type=float, default=0.98,
                   help="share of requests the CDN answers without the origin")
    p.add_argument("--price-gb", type=float, default=0.085,
                   help="CDN price per GB sent (assumed list price, USD)")
    p.add_argument("--price-10k", type=float, default=0.010,
                   help="CDN price per 10,000 HTTPS requests (assumed list price, USD)")
    p.add_argument("--requests", type=float, help="requests per page load (default: measured)")
    p.add_argument("--bytes", type=float, help="bytes per page load (default: measured)")
    a = p.parse_args()

    measured = site_page_weight(a.site)
    if a.requests is None or a.bytes is None:
        if measured is None:
            sys.exit(f"load_model: no ad pages under {a.site}/…/ad/; give --requests and --bytes")
        req_per_load = a.requests if a.requests is not None else measured[0]
        bytes_per_load = a.bytes if a.bytes is not None else measured[1]
        print(f"ad pages weighed: {measured[2]} under {os.path.normpath(a.site)}")
    else:
        req_per_load, bytes_per_load = a.requests, a.bytes
    # HTTP and TLS overhead of each response (headers, framing), roughly.
    bytes_per_load += 600 * req_per_load

    loads = page_loads_per_session(SESSION)
    per_session = sum(loads.values())
    print("page loads per session:")
    for what, n in loads.items():
        print(f"  {what:38s} {n:6.2f}")
    print(f"  {'all':38s} {per_session:6.2f}")

    sessions = a.daily_players * a.sessions
    loads_day = sessions * per_session
    req_day = loads_day * req_per_load
    gb_day = loads_day * bytes_per_load / 1e9
    mean_rps = req_day / 86400
    print(f"\nper page load: {req_per_load:.2f} requests, {bytes_per_load / 1024:.1f} KiB")
    print(f"players a day {a.daily_players:,.0f} x {a.sessions:g} sessions")
    print(f"page loads a day      {loads_day:16,.0f}")
    print(f"requests a day        {req_day:16,.0f}")
    print(f"bytes a day           {gb_day:16,.1f} GB")
    print(f"mean request rate     {mean_rps:16,.0f} /s")
    print(f"peak request rate     {mean_rps * a.peak:16,.0f} /s (x{a.peak:g})")
    print(f"origin at peak        {mean_rps * a.peak * (1 - a.cache_hit):16,.0f} /s "
          f"({a.cache_hit:.0%} served by the CDN)")
    month_cost = 30 * (gb_day * a.price_gb + req_day / 10_000 * a.price_10k)
    print(f"CDN cost a month      {month_cost:16,.0f} USD "
          f"(at {a.price_gb} USD/GB and {a.price_10k} USD per 10k requests)")


if __name__ == "__main__":
    main()
