#!/usr/bin/env bash
# Builds the .deb from a built tree, installs it into a clean prefix and starts the
# installed game under Xvfb to its title: usage scripts/package-check.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build/release}"
prefix="$(mktemp -d /tmp/mirudan-package.XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
fail() { echo "package-check: $*" >&2; exit 1; }

rm -rf "$build/package"
log="$(cd "$build" && cpack -G DEB 2>&1)" || fail "cpack failed: $log"
deb="$(realpath "$build"/package/mirudan_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
for need in libsdl2-2.0-0 libsdl2-ttf-2.0-0 fonts-noto-cjk; do
  [[ "$depends" == *"$need"* ]] || fail "the package does not depend on $need: $depends"
done
dpkg-deb -x "$deb" "$prefix/root"
usr="$prefix/root/usr"
id="$(basename "$usr"/share/applications/*.desktop .desktop)"
desktop-file-validate "$usr/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$id.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml"
# Every screenshot the metainfo names is a picture the installed site serves, of its size.
shots="$(grep -o '<image [^<]*</image>' "$usr/share/metainfo/$id.metainfo.xml")" ||
  fail "the metainfo has no screenshots"
while read -r shot; do
  [[ "$shot" =~ width=\"([0-9]+)\"\ height=\"([0-9]+)\"\>https://[^/]+/(.+)\</image\> ]] ||
    fail "a screenshot the check cannot read: $shot"
  png="$usr/share/mirudan/content/site/${BASH_REMATCH[3]}"
  [ "$(identify -format %wx%h "$png" 2>/dev/null)" = "${BASH_REMATCH[1]}x${BASH_REMATCH[2]}" ] ||
    fail "the site does not publish the screenshot ${BASH_REMATCH[3]} at its size: $shot"
done <<<"$shots"
for size in 16 24 32 48 64 128 256 512; do
  [ "$(identify -format %wx%h "$usr/share/icons/hicolor/${size}x${size}/apps/$id.png")" = \
    "${size}x${size}" ] || fail "no ${size}x${size} icon"
done

# The installed programs find the installed data, whatever the working folder.
cd /
"$usr/bin/mirudan" --help | grep -qx "  content  $usr/share/mirudan/content" ||
  fail "the installed game does not default to its installed content"
"$usr/bin/mirudan-content" check >/dev/null || fail "the installed content does not check"
"$usr/bin/mirudan" --help | grep -qx "  web engine  $usr/lib/mirudan/libmirudan-webkit.so" ||
  fail "the installed game does not find its installed web engine module"
"$usr/bin/mirudan" --help | grep -qx "  site module  $usr/lib/mirudan/libmirudan-site.so" ||
  fail "the installed game does not find its installed site module"

# Started in a display of its own, the installed game reaches its title and quits.
out="$(timeout 120 xvfb-run -a -s "-screen 0 800x1000x24" \
  "$usr/bin/mirudan" --save-dir "$prefix/save" --no-audio --bench-frames 1 2>&1)" ||
  fail "the installed game did not start: $out"
grep -q '^title-present-ms ' <<<"$out" || fail "the installed game never showed its title: $out"
grep -q '^fonts-cut 1$' <<<"$out" || fail "the installed game did not take its cut fonts: $out"
echo "package ok: $(basename "$deb"), $(du -k "$deb" | cut -f1) kB, reaches its title"
