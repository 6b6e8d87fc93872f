#!/usr/bin/env bash
# Checks the package scripts/package.sh made: control data and contents, lintian, the desktop
# entry and the metainfo, an installation into a scratch root whose program starts and quits,
# and a removal that leaves nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
shopt -s nullglob
debs=("$BUILD_DIR"/package/tevarne-lumio3_*.deb)
if [ ${#debs[@]} -ne 1 ]; then echo "check-package: expected one package in $BUILD_DIR/package" >&2; exit 1; fi
deb=${debs[0]}
fail() { echo "check-package: $*" >&2; exit 1; }
work=$(mktemp -d /tmp/lumio3-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== control data"
dpkg-deb --info "$deb"
[ "$(dpkg-deb -f "$deb" Package)" = tevarne-lumio3 ] || fail "package name"
version=$(sed -n 's/.*kVersion = "\([0-9.]*\)".*/\1/p' sdk/core/ZRInformation.cpp)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not the program's $version"
depends=$(dpkg-deb -f "$deb" Depends)
# Found by dpkg-shlibdeps from the libraries linked (names without their ABI numbers), and given.
for lib in libqt6core6 libqt6widgets6 libsqlite3- libexiv2- libopencv-core libraw qt6-qpa-plugins opencv-data; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done

echo "== contents"
dpkg-deb --contents "$deb" > "$work/contents.txt"
# Files and links of the package are exactly those the install rules name.
awk '$1 !~ /^d/ { sub(/^[^.]*\.\/usr\//, ""); sub(/ -> .*/, ""); print }' "$work/contents.txt" | sort > "$work/packaged.txt"
sort "$BUILD_DIR/installed-files.txt" | sed '/^$/d' > "$work/named.txt"
if ! diff -u "$work/named.txt" "$work/packaged.txt"; then fail "package contents differ from the installed files"; fi
grep -q '^l.* \./usr/bin/tevarne-lumio3 -> \.\./lib/tevarne-lumio3/TEVARNE Lumio 3/TEVARNE Lumio 3$' "$work/contents.txt" ||
  fail "launcher link"
awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$work/contents.txt" || fail "files not owned by root"

echo "== lintian"
lintian --fail-on error --display-level '>=warning' --profile debian "$deb"

echo "== scratch root"
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" "$root/var/log"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The scratch root holds no other package: the dependencies are the host's.
dpkg_root=(dpkg --root="$root" --log=/dev/null --force-depends)
[ "$(id -u)" -eq 0 ] || dpkg_root+=(--force-not-root)
"${dpkg_root[@]}" --install "$deb" > "$work/dpkg.txt" 2>&1 || { cat "$work/dpkg.txt"; fail "dpkg --install"; }
"${dpkg_root[@]}" --status tevarne-lumio3 | grep -q '^Status: install ok installed$' || fail "not installed"
"${dpkg_root[@]}" --verify tevarne-lumio3 || fail "installed files differ from the package"
desktop-file-validate "$root/usr/share/applications/com.tevarne.TEVARNELumio3.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.tevarne.TEVARNELumio3.metainfo.xml"

# The image editor's import plug-in: its package's program links to the installed helper.
plugin="$root/usr/share/TEVARNE/TEVARNE Lumio 3/TEVARNE PSImport.plugin"
grep -q '<string>com.tevarne.psimport</string>' "$plugin/Info.plist" || fail "the import plug-in's Info.plist"
[ "$(readlink -f "$plugin/psimport")" = "$(readlink -f "$root/usr/lib/tevarne-lumio3/TEVARNE Lumio 3/Helpers/psimport")" ] ||
  fail "the import plug-in's program is not the installed helper"

home="$work/home"
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/tmp" "$home/runtime"
chmod 700 "$home/runtime"
status=0
(cd "$home" && env -u LUMIO_BUNDLE_PATH -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen LUMIO_QUIT_AFTER_LAUNCH=1 \
  LUMIO_TRACE_STARTUP=1 HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" \
  timeout 120 "$root/usr/bin/tevarne-lumio3") > "$work/run.txt" 2>&1 || status=$?
cat "$work/run.txt"
[ "$status" -eq 0 ] || fail "the installed program ended with $status"
grep -q '^quit complete$' "$work/run.txt" || fail "the installed program did not quit in order"
[ -f "$home/config/TEVARNE/com.tevarne.TEVARNELumio3.plist" ] || fail "the installed program wrote no settings"

"${dpkg_root[@]}" --purge tevarne-lumio3 > "$work/dpkg.txt" 2>&1 || { cat "$work/dpkg.txt"; fail "dpkg --purge"; }
left=$(find "$root" -path "$root/var" -prune -o -print | sed "1d")
[ -z "$left" ] || fail "left after removal: $left"
echo "check-package: $deb installs, starts, quits and removes cleanly"
