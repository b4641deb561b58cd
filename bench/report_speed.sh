#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# How long `report` takes over a long history: DAYS daily result tables of
# ROWS rows each (8 slots, one run per 8 rows, one slow slot), timed with
# hyperfine for the text report and for the HTML page.
#   bench/report_speed.sh BUILD_DIR [DAYS] [ROWS]
set -euo pipefail
BUILD=${1:?build folder}
DAYS=${2:-200}
ROWS=${3:-1000}
BIN=$(realpath "$BUILD/src/qv250-mp")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/Log"

python3 - "$WORK/Log" "$DAYS" "$ROWS" <<'PY'
import datetime, sys
log, days, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
header = ("NO.\tDate    \tTime    \tResult\tReason\tProduct Code\tSerial Number\tPID   \tVID   "
          "\tProduct\tVendor\tReversion\tFirmware\tVerify SN\tVerify PID\tVerify VID\tVerify Product"
          "\tVerify Vendor\tVerify Reversion\tVerify Firmware\tVirtual ODD\tInitialize\tFile System"
          "\tVolume Label\tRead Speed\tWriteSpeed\tCopy File\tQC SATA Read\tQC SATA Write"
          "\tQC 3.5\"PATA Read\tQC 3.5\"PATA Write\tQC 2.5\"PATA Read\tQC 2.5\"PATA Write"
          "\tError Code\tSystem Error Code")
day = datetime.date(2026, 1, 1)
serial = 1
for d in range(days):
    date = (day + datetime.timedelta(days=d)).strftime("%Y%m%d")
    table, index = [header], []
    for n in range(1, rows + 1):
        slot = (n - 1) % 8 + 1
        bad = slot == 3 and n % 5 == 0
        read = 95.0 if bad else 280.0 + (n * 7) % 20
        f = ["%04d" % n, date, "10:00:00", "FAIL" if bad else "PASS", "N/A", "----",
             "'%08d'" % serial, "'0250'", "'1D6B'", "QV250", "Quorvane", "'1.00'", "'0802'"]
        f += ["'%08d'" % serial] + ["----"] * 13
        f += ["%f" % read, "%f" % (read * 0.6), "----", "----", "----", "----",
              "250" if bad else "0", "0"]
        table.append("\t".join(f))
        index.append("%04d\t%d\t%s-%06d" % (n, slot, date, (n - 1) // 8))
        serial += 1
    open(f"{log}/{date}.log", "wb").write(("\r\n".join(table) + "\r\n").encode())
    open(f"{log}/{date}.log.slots", "wb").write(("\r\n".join(index) + "\r\n").encode())
PY

/usr/bin/time -f "peak memory of the text report: %M KiB" "$BIN" --workdir "$WORK" --headless report >/dev/null
echo "$DAYS tables x $ROWS rows in $WORK/Log ($(du -sh "$WORK/Log" | cut -f1))"
hyperfine --warmup 1 --runs 5 \
  "$BIN --workdir $WORK --headless report >/dev/null" \
  "$BIN --workdir $WORK --headless report --html $WORK/r.html >/dev/null 2>&1"
