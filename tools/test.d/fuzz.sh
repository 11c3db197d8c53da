#!/usr/bin/env bash
# Builds the fuzzers with clang and libFuzzer (build-fuzz/) and runs each for a bounded 30
# seconds: the description fuzzer from fuzz/corpus, the probability-file fuzzer from
# fuzz/corpus-probability, the MEF fuzzer from fuzz/corpus-mef, the fuzzer of the quantitative
# analysis from fuzz/corpus-function. A crash, a sanitizer report, a failed check of a fuzz
# target or an input slower than 10 seconds fails the step; the input that did it is kept in
# build-fuzz/artifacts/ (see fuzz/README.md for reproducing it).
#   bash tools/test.d/fuzz.sh ROOT JOBS
set -euo pipefail

root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
jobs=${2:-2}
build="$root/build-fuzz"

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j "$jobs"

# New inputs go to a scratch folder: the committed corpora are only read.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

# fuzz TARGET CORPUS DICTIONARY
fuzz() {
  local target=$1 corpus=$2 dict=$3
  local log="$build/fuzz-ci-$target.log"
  mkdir -p "$work/$target"
  local status=0
  "$build/$target" "$work/$target" "$corpus" -dict="$dict" \
    -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/" \
    -print_final_stats=1 >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 150 "$log"
    echo "$target failed (status $status); the input is in $build/artifacts/"
    exit 1
  fi
  echo "$target:"
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log"
}

fuzz description_fuzzer "$root/fuzz/corpus" "$root/fuzz/description.dict"
fuzz probability_fuzzer "$root/fuzz/corpus-probability" "$root/fuzz/probability.dict"
fuzz mef_fuzzer "$root/fuzz/corpus-mef" "$root/fuzz/mef.dict"
fuzz function_fuzzer "$root/fuzz/corpus-function" "$root/fuzz/description.dict"
