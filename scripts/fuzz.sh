#!/usr/bin/env bash
# Runs every libFuzzer target of BUILD (default build-fuzz) for FUZZ_SECONDS each (default 60),
# one at a time, on its corpus under tests/fuzz/corpus/<name>. What a run finds that reaches new
# code is merged into the corpus; crashing inputs go to BUILD/artifacts/ and fail the run.
# Names on the command line limit the run to those targets.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
corpus=tests/fuzz/corpus
mkdir -p "$build/artifacts"

"$build/tests/fuzz/make_fuzz_seeds" "$corpus" || exit 1

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for exe in "$build"/tests/fuzz/fuzz_*; do targets+=("${exe##*/fuzz_}"); done
fi

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for t in "${targets[@]}"; do
  exe="$build/tests/fuzz/fuzz_$t"
  found="$build/found/$t"
  mkdir -p "$corpus/$t" "$found"
  echo "== fuzz_$t for ${seconds}s"
  # No single allocation over 512 MiB: the picture limits keep every decode far below that.
  if ! "$exe" -max_total_time="$seconds" -max_len=4096 -timeout=60 -rss_limit_mb=2048 \
      -malloc_limit_mb=512 -artifact_prefix="$build/artifacts/$t-" -print_final_stats=1 \
      "$found" "$corpus/$t" 2> "$build/fuzz_$t.log"; then
    failed+=("$t")
    grep -E "ERROR|SUMMARY|Test unit written" "$build/fuzz_$t.log" | head -5
  fi
  grep -E "stat::number_of_executed_units|cov:" "$build/fuzz_$t.log" | tail -2
  # Keep only the inputs that reach code the corpus did not reach yet.
  "$exe" -merge=1 -max_len=4096 "$corpus/$t" "$found" 2>> "$build/fuzz_$t.log" > /dev/null
  rm -rf "$found"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/artifacts/)"
  exit 1
fi
echo "fuzzing found nothing"
