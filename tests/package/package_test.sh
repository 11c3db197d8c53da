#!/usr/bin/env bash
# Builds the Debian package from a build tree with cpack, unpacks it into a temporary root
# with dpkg -x and tries it out there: its fields and dependencies, the files it installs,
# the desktop entry and the metainfo through their validators, the manual pages, both
# programs' --version and one whole analysis, whose report must be the expected one.
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail

build=$1
source=$2
version=$3
app_id=io.github.ramivo.ramivo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: runs the command, a failure is counted and shown.
check() {
  local what=$1
  shift
  if ! "$@" >"$work/check.log" 2>&1; then
    fail "$what"
    sed 's/^/  /' "$work/check.log" >&2
  fi
}

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is missing (Debian packages cmake, dpkg-dev, desktop-file-utils, appstream)" >&2; exit 1; }
done

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: not one .deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

# Control fields. The libraries come from dpkg-shlibdeps; the Qt platform plugins are named.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = ramivo ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
depended=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  grep -qxF "$needed" <<<"$depended" || fail "Depends lacks $needed"
done

root="$work/root"
dpkg -x "$deb" "$root"
for file in usr/bin/ramivo usr/bin/ramivo-cli \
  "usr/share/applications/$app_id.desktop" \
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  "usr/share/metainfo/$app_id.metainfo.xml" \
  usr/share/man/man1/ramivo.1.gz usr/share/man/man1/ramivo-cli.1.gz; do
  [ -s "$root/$file" ] || fail "missing $file"
done
for program in ramivo ramivo-cli; do
  if ldd "$root/usr/bin/$program" | grep -q "not found"; then
    fail "$program: libraries not found: $(ldd "$root/usr/bin/$program" | grep "not found")"
  fi
done

check "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
check "appstreamcli validate" appstreamcli validate --no-net --explain \
  "$root/usr/share/metainfo/$app_id.metainfo.xml"
release=$(grep -o '<release version="[^"]*"' "$root/usr/share/metainfo/$app_id.metainfo.xml" |
  head -n 1 | cut -d'"' -f2)
[ "$release" = "$version" ] || fail "newest release in the metainfo: $release, expected $version"
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" || fail "icon is no SVG"

for program in ramivo ramivo-cli; do
  page=$(gzip -dc "$root/usr/share/man/man1/$program.1.gz")
  grep -q "^\.TH ${program^^} \"1\" .* \"$program $version\"" <<<"$page" ||
    fail "$program.1: title line: $(grep '^\.TH' <<<"$page")"
  grep -q -- '--help' <<<"$page" || fail "$program.1: no --help"
done

# --help and --version answer without a display, as help2man and a terminal on a server
# call them.
check "ramivo --help without a display" \
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/ramivo" --help
check "ramivo --version without a display" test \
  "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/ramivo" --version)" = \
  "ramivo $version"

# The programs, run from the unpacked tree; Qt comes from the system.
export QT_QPA_PLATFORM=offscreen
check "ramivo --version" test "$("$root/usr/bin/ramivo" --version)" = "ramivo $version"
check "ramivo-cli --version" test "$("$root/usr/bin/ramivo-cli" --version)" = "ramivo-cli $version"
mkdir "$work/run"
cp "$source/tests/data/reports/start_mid_hi.txt" "$work/run/net.txt"
check "ramivo-cli on a description" "$root/usr/bin/ramivo-cli" "$work/run/net.txt"
check "report as expected" cmp "$work/run/net.txt.Out" \
  "$source/tests/data/reports/start_mid_hi.expected"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
