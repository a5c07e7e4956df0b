#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# all at once, from a copy of its seed corpus. Fails when any target finds
# a crash; its input is kept in build-fuzz/crashes/<target>/.
# SG_FUZZ_SECONDS sets the time per target (20 s unless told).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
seconds="${SG_FUZZ_SECONDS:-20}"
targets=(bmp wav best_score shooting_log replay)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# clang's fuzzer and sanitizer runtimes are a package of their own on Debian.
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$work/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$work/probe.cpp" -o "$work/probe" 2> "$work/probe.log"; then
  cat "$work/probe.log"
  echo "fuzz: clang cannot link a libFuzzer target; install libclang-rt-dev" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S tests/fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz -j"$(nproc)" > build-fuzz/build.log 2>&1 || { cat build-fuzz/build.log; exit 1; }

rm -rf build-fuzz/crashes
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus" "$work/$t/tmp" "$work/$t/artifacts"
  cp tests/fuzz/corpus/"$t"/* "$work/$t/corpus/"
  # No input above 64 KB describes a picture needing more than a few MB:
  # one allocation beyond 8 MB is a fault (a size believed from a header).
  (cd "$work/$t" && TMPDIR="$work/$t/tmp" \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$root/build-fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=8 \
      -max_len=65536 -timeout=10 -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
      corpus > "$work/$t/log" 2>&1) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/log" | tail -n 1)"
  if [ "$status" -ne 0 ]; then
    failed=1
    mkdir -p build-fuzz/crashes/"$t"
    cp "$work/$t"/artifacts/* build-fuzz/crashes/"$t"/ 2> /dev/null || true
    cp "$work/$t/log" build-fuzz/crashes/"$t"/log.txt
    echo "fuzz_$t: FAILED (exit $status) after ${runs:-?} executions; input and log in build-fuzz/crashes/$t/"
    tail -n 40 "$work/$t/log"
  else
    echo "fuzz_$t: ${runs:-?} executions in ${seconds} s, no crash"
  fi
done
exit "$failed"
