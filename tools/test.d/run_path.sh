#!/usr/bin/env bash
# The run command must work on a machine where the test command never ran: ramivo and
# ramivo-cli are configured and built (build-run/) as if no package that only the tests need
# were installed (GoogleTest, nlohmann-json, GMP, Google Benchmark), then ramivo-cli analyses
# the bundled example.
#   bash tools/test.d/run_path.sh ROOT JOBS
set -euo pipefail

root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
jobs=${2:-2}
build="$root/build-run"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DGMP_LIBRARY=GMP_LIBRARY-NOTFOUND >/dev/null
cmake --build "$build" -j "$jobs" --target ramivo-cli ramivo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/start_mid_hi.txt" "$work/"
"$build/ramivo-cli" "$work/start_mid_hi.txt"
cmp "$work/start_mid_hi.txt.Out" "$root/tests/data/reports/start_mid_hi.expected"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/ramivo" --version
echo "run path: built without the tests' packages"
