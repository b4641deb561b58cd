#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The station's throughput figures in one run, as ratios:
#  - the 8-slot QC phase against the same phase of BASELINE_REV (the station
#    before the label search stopped pausing after a match and the disk-phase
#    turn stopped waiting up to a second), built from the same bench source;
#  - the 8-slot QC phase on 8 independent links with QCTurnsPerLink=1
#    against one slot, and STOP to the slot's end on a slow disk;
#  - ours/fio and fio/fio for reads and writes (bench_measure_vs_fio on a
#    temporary folder and on /dev/shm; as root also a loop-mounted ext4);
#  - report time and peak memory at 10^3, 10^5 and 10^6 rows.
# Builds into BUILD_DIR (default build-bench, RelWithDebInfo) and, for the
# baseline, a detached worktree in build-baseline/. FIO_ROUNDS (default 15)
# and FIO_SIZE (MiB, default 256) go to bench_measure_vs_fio.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap
BUILD=${BUILD_DIR:-build-bench}
BASELINE_REV=${BASELINE_REV:-8f48d41}
BASE=build-baseline
JOBS=${JOBS:-6}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target qv250-mp bench_qc_phase bench_measure_vs_fio >/dev/null

if [ ! -e "$BASE/.git" ]; then
  git worktree add --detach "$BASE" "$BASELINE_REV" >/dev/null 2>&1
fi
git -C "$BASE" checkout -q --detach "$BASELINE_REV"
cp bench/qc_phase.cpp "$BASE/bench/qc_phase.cpp"
cmake -S "$BASE" -B "$BASE/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-DQV_BENCH_BASELINE >/dev/null
cmake --build "$BASE/build" -j "$JOBS" --target bench_qc_phase | grep -E "error|FAILED" || true
test -x "$BASE/build/bench/bench_qc_phase"
git -C "$BASE" checkout -q -- bench/qc_phase.cpp 2>/dev/null || true

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
echo "== QC phase (this station)"
"$BUILD/bench/bench_qc_phase" | tee "$OUT/qc"
echo "== QC phase ($BASELINE_REV)"
"$BASE/build/bench/bench_qc_phase" | tee "$OUT/qc-base"
now=$(awk '/^qc station-wide-8-ms/ { print $3 }' "$OUT/qc")
before=$(awk '/^qc station-wide-8-ms/ { print $3 }' "$OUT/qc-base")

echo "== Measurements against fio"
"$BUILD/bench/bench_measure_vs_fio" --rounds "${FIO_ROUNDS:-15}" --size "${FIO_SIZE:-256}" \
  | tee "$OUT/fio"
"$BUILD/bench/bench_measure_vs_fio" --rounds "${FIO_ROUNDS:-15}" --size "${FIO_SIZE:-256}" \
  --dir /dev/shm --no-loop | sed 's/ tmp-/ shm-/' | tee -a "$OUT/fio"

echo "== Report"
bench/report_scale.sh "$BUILD" 1000 100000 1000000 | tee "$OUT/report"

echo
echo "== Figures"
awk -v a="$now" -v b="$before" -v rev="$BASELINE_REV" 'BEGIN {
  printf "8-slot QC phase / before (%s): %.3f (%.0f ms against %.0f ms)\n", rev, a / b, a, b }'
awk '/^qc per-link-8-over-1/ { printf "8 slots on 8 links, per-link turns / 1 slot: %s\n", $3 }
     /^qc stop-to-end-ms/ { printf "STOP to the slot'"'"'s end on an 8 MB/s disk: %s ms\n", $3 }' "$OUT/qc"
awk '/^qc stop-to-end-ms/ { printf "  (before: %s ms)\n", $3 }' "$OUT/qc-base"
awk '/^ratio|^noise/ { printf "%s %s %s\n", ($1 == "ratio" ? "ours/fio" : "fio/fio "), $2, $3 }' "$OUT/fio"
cat "$OUT/report"
