#!/usr/bin/env bash
# Builds the component's libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# LeakSanitizer) and runs each for the given seconds from its seed corpus (tests/fuzz/corpus/), as
# many targets side by side as there are cores.
# Fails on any crash, leak, time-out, memory blow-up or mismatch. Without clang and its libFuzzer
# runtime (Debian: clang-14, libclang-rt-14-dev) it prints a notice and does nothing.
#
# Usage: tests/fuzz/run-fuzz.sh [seconds per target, default 60] [target...]
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_CXX (default clang++ or clang++-14).
#
# Everything a run writes, the component folders ($TELVIO112_HOME, with error.log) included, goes
# into a temporary folder that is removed afterwards; the inputs of a failure are copied to
# $FUZZ_BUILD_DIR/fuzz-failures/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SECONDS_PER_TARGET="${1:-60}"
shift || true
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=(lzss3 lzw frame reply session)
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"

CXX="${FUZZ_CXX:-$(command -v clang++ || command -v clang++-14 || true)}"
if [[ -z "$CXX" ]]; then
  echo "NOTICE: fuzzing skipped: clang++ not found (Debian packages clang-14 and libclang-rt-14-dev)"
  exit 0
fi
RUN="$(mktemp -d "${TMPDIR:-/tmp}/telvio112-fuzz.XXXXXX")"
trap 'rm -rf "$RUN"' EXIT
# The libFuzzer runtime is a separate package; without it clang cannot link a target.
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$RUN/probe.cpp"
if ! "$CXX" -fsanitize=fuzzer,address,undefined "$RUN/probe.cpp" -o "$RUN/probe" 2>"$RUN/probe.log"; then
  echo "NOTICE: fuzzing skipped: $CXX cannot link a libFuzzer target (Debian package libclang-rt-14-dev):"
  sed 's/^/  /' "$RUN/probe.log" | head -5
  exit 0
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$CXX" \
  -DSMSVANTOR_FUZZ=ON -DSMSVANTOR_SANITIZE=ON -DSMSVANTOR_BUILD_CLIENT=OFF -DSMSVANTOR_BUILD_BENCH=OFF \
  -DSMSVANTOR_DEBUG_INFO=lines >"$RUN/cmake.log" ||
  { cat "$RUN/cmake.log"; exit 1; }
cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]/#/fuzz_}"

# Each target makes its component folder ($TELVIO112_HOME) under $TMPDIR: inside this run.
export TMPDIR="$RUN/tmp"
mkdir -p "$TMPDIR"
# Leaks and undefined behaviour count as failures; a run ends at its first finding.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# One target: its run's own corpus folder (the repository's seeds are only read), its log, its exit
# status and its seconds in files of the run, so that targets can run side by side.
run_target() {
  local target="$1" corpus="$RUN/corpus/$1" artifacts="$RUN/artifacts/$1" started=$SECONDS status=0
  mkdir -p "$corpus" "$artifacts"
  "$BUILD/tests/fuzz/fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$ROOT/tests/fuzz/corpus/$target" \
    >"$RUN/$target.log" 2>&1 || status=$?
  echo "$status $((SECONDS - started))" >"$RUN/$target.status"
}

# Each target runs on one core: as many at a time as there are cores.
jobs_at_once="$(nproc)"
for target in "${TARGETS[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs_at_once)); do wait -n || true; done
  echo "== fuzz_$target: $SECONDS_PER_TARGET s"
  run_target "$target" &
done
wait

failed=()
declare -A executions seconds elapsed
for target in "${TARGETS[@]}"; do
  log="$RUN/$target.log"
  artifacts="$RUN/artifacts/$target"
  read -r status elapsed[$target] <"$RUN/$target.status" || { status=1; elapsed[$target]=0; }
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  executions[$target]="${runs:-0}"
  seconds[$target]="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)"
  if ((status != 0)) || [[ -z "$runs" ]] || compgen -G "$artifacts/*" >/dev/null; then
    failed+=("$target")
    echo "fuzz_$target FAILED (exit status $status):"
    grep -E "MISMATCH|ERROR|SUMMARY|Test unit written|runtime error|detail:|input \(" "$log" | head -20 | sed 's/^/  /'
    tail -30 "$log" | sed 's/^/  | /'
    mkdir -p "$BUILD/fuzz-failures/$target"
    cp -r "$artifacts/." "$BUILD/fuzz-failures/$target/" 2>/dev/null || true
    echo "  inputs of the failure: $BUILD/fuzz-failures/$target/"
  fi
done

echo "== fuzz executions"
for target in "${TARGETS[@]}"; do
  if [[ -n "${seconds[$target]}" ]]; then
    printf '  fuzz_%-8s %12s runs in %s s\n' "$target" "${executions[$target]}" "${seconds[$target]}"
  else
    printf '  fuzz_%-8s %12s runs, then the failure after %s s\n' "$target" "${executions[$target]}" "${elapsed[$target]}"
  fi
done
if ((${#failed[@]})); then
  echo "fuzzing FAILED: ${failed[*]}"
  exit 1
fi
echo "fuzzing passed"
