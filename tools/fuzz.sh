#!/bin/bash
# Builds the libFuzzer targets of fuzz/ with Clang, the core and the targets under AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs each target in turn, one process at a time, for the
# given number of seconds from its seed corpus (fuzz/corpus/TARGET/, never written to).
#
#   tools/fuzz.sh SECONDS [TARGET...]
#
# SECONDS is each target's time; 0 only replays the seed corpora. With no TARGET every target
# runs. What a run finds is saved as build-fuzz/artifacts/TARGET-crash-... (the input that broke
# it); replay one with `build-fuzz/fuzz/TARGET FILE`. The inputs that reach new code are kept in
# build-fuzz/corpus/TARGET/, so that a later run goes on from there. The build folder is
# $FUZZ_BUILD (default build-fuzz). Needs the Debian packages clang-14 and libclang-rt-14-dev.
# Ends with status 1 when a target failed, listing what it left.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: tools/fuzz.sh SECONDS [TARGET...]" >&2
  exit 2
}
[[ $# -ge 1 && $1 =~ ^[0-9]+$ ]] || usage
seconds=$1
shift

compiler=clang++-14
command -v "$compiler" >/dev/null || { echo "$compiler is missing: apt-get install clang-14 libclang-rt-14-dev" >&2; exit 1; }

build=${FUZZ_BUILD:-build-fuzz}
all=(checksum_fuzz plan_fuzz partnames_fuzz urilist_fuzz mimeapps_fuzz commandline_fuzz)
if [[ $# -gt 0 ]]; then targets=("$@"); else targets=("${all[@]}"); fi

# Coverage for libFuzzer on every target; the sanitizers and warnings-as-errors from the project's
# own options.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=fuzzer-no-link" -DFRAGMETTO_SANITIZE="address;undefined" -DFRAGMETTO_WERROR=ON \
  -DFRAGMETTO_FUZZ=ON -DFRAGMETTO_BUILD_GUI=OFF -DFRAGMETTO_BUILD_TESTS=OFF -DFRAGMETTO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

# The targets' scratch files go to a folder of this run, in memory where there is one.
scratch=$(mktemp -d "$([[ -w /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/fragmetto-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

mkdir -p "$build/artifacts"
failed=()
for target in "${targets[@]}"; do
  seeds=fuzz/corpus/$target
  work=$build/corpus/$target
  mkdir -p "$work"
  options=(-timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 "-artifact_prefix=$build/artifacts/$target-")
  [[ -f fuzz/$target.dict ]] && options+=("-dict=fuzz/$target.dict")
  if [[ $seconds -eq 0 ]]; then
    options+=(-runs=0)
  else
    options+=("-max_total_time=$seconds")
  fi
  echo "== $target (${seconds} s)"
  if ! "$build/fuzz/$target" "${options[@]}" "$work" "$seeds" 2>"$build/$target.log"; then
    tail -n 60 "$build/$target.log" >&2
    failed+=("$target")
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done )' "$build/$target.log" || true
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "failed: ${failed[*]}; the inputs are in $build/artifacts/" >&2
  exit 1
fi
