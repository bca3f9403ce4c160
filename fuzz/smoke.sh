#!/usr/bin/env bash
# Builds the readers' fuzz targets with clang-16 in the given build folder and runs each
# for a while from its seed corpus.
#
#   fuzz/smoke.sh <build-folder> [seconds per target, default 20]
#   fuzz/smoke.sh --configure-only <build-folder>   (its compile commands, for clang-tidy)
#
# The seed corpus under fuzz/corpus/<target>/ is copied, not written to; new inputs and
# any crash artifacts stay in <build-folder>/fuzz-runs/. The targets run side by side, one
# per processor. Exits non-zero when a target finds a crash, a leak, a time-out or a failed
# check.
set -euo pipefail

configure_only=false
if [[ "${1:-}" = --configure-only ]]; then
  configure_only=true
  shift
fi
if [[ $# -lt 1 ]]; then
  echo "usage: $0 [--configure-only] <build-folder> [seconds]" >&2
  exit 2
fi
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
seconds="${2:-20}"
targets=(reply_reader optional_record_text record_value store_file window_pos installer_name shortcut_text hand_over)

cmake -S "$src" -B "$build" -G Ninja -DOMBRA_FUZZ=ON -DOMBRA_PAGES=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
if $configure_only; then exit 0; fi
ninja -C "$build" -j4 "${targets[@]/#/fuzz_}"

# The targets run side by side, as many at a time as there are processors (each run is one
# process on one processor, for its time); their reports follow in the list's order.
run_target() {
  local target=$1 runs="$build/fuzz-runs/$1"
  rm -rf "$runs" && mkdir -p "$runs/corpus" "$runs/artifacts" &&
    cp -R "$src/fuzz/corpus/$target/." "$runs/corpus/" || return 1
  {
    echo "== fuzz_$target for ${seconds}s"
    if ! "$build/fuzz/fuzz_$target" "$runs/corpus" \
        -dict="$src/fuzz/json.dict" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$runs/artifacts/" -print_final_stats=1 2>"$runs/log"; then
      echo "fuzz_$target FAILED; log: $runs/log, artifacts: $runs/artifacts/"
      tail -n 40 "$runs/log"
      return 1
    fi
    grep -E "stat::number_of_executed_units|cov:" "$runs/log" | tail -n 2
  } >"$runs/report" 2>&1
}

parallel=$(nproc)
running=0
mkdir -p "$build/fuzz-runs"
rm -f "$build"/fuzz-runs/*.status
for target in "${targets[@]}"; do
  if [[ $running -ge $parallel ]]; then
    wait -n || true
    running=$((running - 1))
  fi
  (rc=0; run_target "$target" || rc=$?; echo "$rc" >"$build/fuzz-runs/$target.status") &
  running=$((running + 1))
done
wait

status=0
for target in "${targets[@]}"; do
  if [[ "$(cat "$build/fuzz-runs/$target.status" 2>/dev/null)" = 0 ]]; then
    cat "$build/fuzz-runs/$target/report"
  else
    status=1
    cat "$build/fuzz-runs/$target/report" >&2 2>/dev/null || echo "fuzz_$target did not run" >&2
  fi
done
exit "$status"
