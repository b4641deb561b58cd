#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Time and peak memory of `report` over ROWS rows, for each ROWS given
# (default 1000 100000 1000000): tables of at most 10^4 rows a day, 8 slots,
# one run per 8 rows, a slow slot failing with 250 and no reason text, a few
# serials used twice. One line per size:
#   report rows=N seconds=S peak_mib=M
#   bench/report_scale.sh BUILD_DIR [ROWS...]
set -euo pipefail
BUILD=${1:?build folder}
shift
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(1000 100000 1000000)
BIN=$(realpath "$BUILD/src/qv250-mp")
# REPORT_WORK keeps the generated tables of the last size there (for perf).
if [ -n "${REPORT_WORK:-}" ]; then
  WORK=$REPORT_WORK
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
fi

for ROWS in "${SIZES[@]}"; do
  rm -rf "$WORK/Log"
  mkdir -p "$WORK/Log"
  python3 - "$WORK/Log" "$ROWS" <<'PY'
import datetime, sys
log, total = sys.argv[1], int(sys.argv[2])
header = ("NO.\tDate    \tTime    \tResult\tReason\tProduct Code\tSerial Number\tPID   \tVID   "
          "\tProduct\tVendor\tReversion\tFirmware\tVerify SN\tVerify PID\tVerify VID\tVerify Product"
          "\tVerify Vendor\tVerify Reversion\tVerify Firmware\tVirtual ODD\tInitialize\tFile System"
          "\tVolume Label\tRead Speed\tWriteSpeed\tCopy File\tQC SATA Read\tQC SATA Write"
          "\tQC 3.5\"PATA Read\tQC 3.5\"PATA Write\tQC 2.5\"PATA Read\tQC 2.5\"PATA Write"
          "\tError Code\tSystem Error Code")
per_day = min(total, 10000)
day = datetime.date(2026, 1, 1)
serial, done, d = 1, 0, 0
while done < total:
    rows = min(per_day, total - done)
    date = (day + datetime.timedelta(days=d)).strftime("%Y%m%d")
    table, index = [header], []
    for n in range(1, rows + 1):
        slot = (n - 1) % 8 + 1
        bad = slot == 3 and n % 5 == 0
        read = 0.0 if bad else 280.0 + (n * 7) % 20
        number = serial - 1 if n % 1000 == 999 else serial
        f = ["%04d" % n, date, "10:00:00", "FAIL" if bad else "PASS", "N/A", "----",
             "'%08d'" % number, "'0250'", "'1D6B'", "QV250", "Quorvane", "'1.00'", "'0802'"]
        f += ["'%08d'" % number] + ["----"] * 13
        f += ["%f" % read, "%f" % (read * 0.6), "----", "----", "----", "----",
              "250" if bad else "0", "0"]
        table.append("\t".join(f))
        index.append("%04d\t%d\t%s-%06d" % (n, slot, date, (n - 1) // 8))
        serial += 1
    open(f"{log}/{date}.log", "wb").write(("\r\n".join(table) + "\r\n").encode())
    open(f"{log}/{date}.log.slots", "wb").write(("\r\n".join(index) + "\r\n").encode())
    done += rows
    d += 1
PY
  /usr/bin/time -o "$WORK/time" -f "%e %M" "$BIN" --workdir "$WORK" --headless report >/dev/null
  read -r SECONDS_TAKEN PEAK_KIB <"$WORK/time"
  awk -v n="$ROWS" -v s="$SECONDS_TAKEN" -v k="$PEAK_KIB" \
    'BEGIN { printf "report rows=%d seconds=%.2f peak_mib=%.1f\n", n, s, k / 1024 }'
done
