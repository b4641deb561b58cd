#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds and runs bench_measure_vs_fio: the QC test's read and write
# measurements against fio on this machine's file systems. As root it also
# measures a loop-mounted ext4 image. Arguments go to the benchmark
# (--size MiB, --rounds N, --dir FOLDER, --no-loop); BUILD_DIR picks the
# build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target bench_measure_vs_fio >/dev/null
exec "$BUILD_DIR/bench/bench_measure_vs_fio" "$@"
