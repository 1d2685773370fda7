#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while, starting
# from its seed corpus in fuzz/corpus/<target>/. Fails if any target finds a
# crash, a leak, a sanitizer report, a broken check or an input that takes
# too long; the input is kept under <build>/fuzz-artifacts/.
#
#   bash fuzz/run.sh                 each target for 60 s
#   FUZZ_SECONDS=300 bash fuzz/run.sh
#   bash fuzz/run.sh key_entry_fuzz  only the named targets
#
# FUZZ_BUILD_DIR (default build-fuzz) is the build folder. New inputs found
# on the way go to a temporary folder, not into the seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}

# The fuzzer runtime comes with Debian's clang and libclang-rt-14-dev.
have_fuzzer() {
  command -v clang++ >/dev/null &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null
}
if ! have_fuzzer; then
  echo "fuzz: clang++ with libFuzzer is needed (Debian packages clang, libclang-rt-14-dev)" >&2
  exit 1
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cc; do targets+=("$(basename "$source" .cc)"); done
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFOLVANE_FUZZ=ON -DFOLVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

failed=()
summary=()
for target in "${targets[@]}"; do
  seeds="fuzz/corpus/${target%_fuzz}"
  mkdir -p "$work/$target"
  echo "fuzz: $target for ${seconds} s"
  status=0
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$build/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$work/$target" "$seeds" >"$work/$target.log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -n 1)
  corpus=$(find "$work/$target" "$seeds" -type f | wc -l)
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    echo "fuzz: $target FAILED (status $status); the end of its log:" >&2
    tail -n 40 "$work/$target.log" >&2
    cp "$work/$target.log" "$artifacts/$target.log"
  fi
  summary+=("$(printf '%-20s %12s executions  %6s inputs in the corpus  %s' \
    "$target" "${runs:-?}" "$corpus" "$([ "$status" -eq 0 ] && echo ok || echo FAILED)")")
done

echo "fuzz: summary (${seconds} s each)"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} target(s) failed: ${failed[*]}; inputs in $artifacts" >&2
  exit 1
fi
echo "fuzz: all targets ran clean"
