#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Windows station from outside, under Wine: qv250-mp.exe headless on the
# simulated station, in a fresh working folder, with the acceptance the
# Linux build's end-to-end tests have (exit statuses, result table, totals,
# serials, files in code page 950 with CR LF).
#   headless_test.sh WINE_RUN EXE SOURCE_DIR SCRATCH_DIR
set -uo pipefail
WINE_RUN=$1 EXE=$2 SOURCE=$3 SCRATCH=$4
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

D=$SCRATCH/station
rm -rf "$D"
mkdir -p "$D/Profile" "$D/QC Profile"
crlf() { printf '%s\r\n' "$@"; }
other() { crlf '[Control]' 'Interface=0' "$@" >"$D/Other.ini"; }
other '[LastUsed]' 'UserProfile=Chip' 'QCProfile=Q' '[GUI]' 'MP=1' 'SATA=0'
# The product name is stored in code page 950 (no byte-order mark), as a
# Windows editor would leave it: "測試" is B4FA B8D5.
chip_profile() {
  crlf '[Setting]' 'VID=1D6B' 'PID=0250' 'Reversion=1.00' 'Product_String=T' 'Use_Vendor_Name=1'
  printf 'Product=\xb4\xfa\xb8\xd5\r\n'
  crlf '[GUI]' 'Setup=0' 'SN=3' 'SPIsize=2' 'LogFile=0' 'USB_Type=1' 'Log_Format=2' \
    'Driver_Power=0' 'ChipOperation=1' 'VerifyChip=1' 'VerifyChip_VID=1' 'VerifyChip_PID=1' \
    'VerifyChip_SN=1' 'VerifyChip_SET=1' 'SN_RANGE=100' 'Barcode_String_Check=0099'
}
qc_profile() {
  crlf '[QC_SETTING]' 'SATA_LABEL=QCSATA' 'SATA_Read_Min=1' 'SATA_Read_Size=64' \
    'SATA_Write_Min=1' 'SATA_Write_Size=64'
}
chip_profile >"$D/Profile/Chip.ini"
qc_profile >"$D/QC Profile/Q.ini"

# run ARGS...: OUT (stdout and stderr, the CR LF of Windows text made LF)
# and RC. The folder is given as Wine's Z: drive, like any Windows path.
run() {
  local raw
  raw=$(mktemp)
  (cd "$D" && "$WINE_RUN" "$EXE" --workdir "Z:$D" "$@" >"$raw" 2>&1)
  RC=$?
  OUT=$(tr -d '\r' <"$raw")
  rm -f "$raw"
}
count() { grep -c -F -- "$1" <<<"$OUT"; }
expect_rc() { # status, what
  [[ $RC == "$1" ]] || fail "$2: exit $RC, expected $1; output:"$'\n'"$(tail -n 15 <<<"$OUT")"
}
expect_out() { # text, what
  grep -q -F -- "$1" <<<"$OUT" || fail "$2: no \"$1\" in the output"
}
expect_count() { # text, n, what
  local n
  n=$(count "$1")
  [[ $n == "$2" ]] || fail "$3: \"$1\" $n times, expected $2"
}
FAST=(--sim-default --time-scale 50 --headless)

# --- runs, serials, totals ------------------------------------------------------
run "${FAST[@]}" run --modes MP
expect_rc 0 "run MP"
[[ $(grep -c -E '^CAPTION [0-9] PASS$' <<<"$OUT") == 8 ]] || fail "run MP: not 8 PASS captions"
expect_out $'FINISHED\nCOUNTERS 8 0 8 0' "run MP: totals"
grep -q 'Barcode_String_Check=0107' "$D/Profile/Chip.ini" || fail "run MP: serial advance not saved"
grep -q 'SN_RANGE=92' "$D/Profile/Chip.ini" || fail "run MP: serial range not saved"
grep -q 'SATA=0' "$D/Other.ini" || fail "run MP: --modes was written back"

run "${FAST[@]}" run --modes MP --slots 2 --deselect 2
expect_rc 0 "second run"
expect_out "COUNTERS 9 0 1 0" "second run: totals"

run "${FAST[@]}" run --modes MP,SATA
expect_rc 0 "run MP and QC"
expect_count "Test QCSATA" 8 "run MP and QC: QC tests"
expect_out "COUNTERS 17 0 8 0" "run MP and QC: totals"

# --- the result table: code page 950, CR LF, one row per slot ------------------
tables=$(find "$D/Log" -maxdepth 1 -type f ! -name '*.slots' 2>/dev/null | sort)
[[ -n $tables ]] || fail "no result table in Log/"
rows=0
for t in $tables; do
  if LC_ALL=C grep -q -P '(?<!\r)\n' <(cat "$t"; printf '\r\n'); then
    fail "$t: a line without CR LF"
  fi
  rows=$((rows + $(LC_ALL=C grep -c -P '\tPASS\t' "$t")))
  LC_ALL=C grep -q -P '\xb4\xfa\xb8\xd5' "$t" || fail "$t: the product name is not in code page 950"
  iconv -f CP950 -t UTF-8 "$t" >/dev/null 2>&1 || fail "$t: not code page 950"
done
[[ $rows == 17 ]] || fail "result tables: $rows PASS rows, expected 17"
grep -q $'PASS=17\r' "$D/Other.ini" || fail "Other.ini: PASS total not 17"

run --headless report
expect_rc 0 "report"
expect_out "slot results: 17, PASS 17, FAIL 0" "report: totals"

# --- JSON Lines -------------------------------------------------------------------
run --sim-default --time-scale 50 --format json --headless run --modes MP
expect_rc 0 "json run"
python3 - "$OUT" <<'EOF' || fail "json run: lines"
import json, sys
# JSON Lines on standard output; a closing sentence may follow on stderr.
objects = [json.loads(line) for line in sys.argv[1].splitlines() if line.startswith("{")]
assert all({"type", "slot", "kind", "text", "time"} <= o.keys() for o in objects[:-1]), objects[0]
s = objects[-1]
assert (s["type"], s["pass"], s["fail"], s["exit"]) == ("summary", 8, 0, 0), s
assert sum(o["type"] == "caption" and o["text"] == "PASS" for o in objects) == 8
EOF
station=$(cat "$SOURCE/docs/sim-default-station.ini")
printf '%s\n' "${station/\[Bridge2\]$'\n'/[Bridge2]$'\n'Faults=fail=writeFlash:1-100:31$'\n'}" \
  >"$D/failing.ini"
run --sim "Z:$D/failing.ini" --time-scale 50 --format json --headless run --modes MP
expect_rc 3 "json run with a failing slot"
python3 - "$OUT" <<'EOF' || fail "json run with a failing slot: summary"
import json, sys
s = json.loads([line for line in sys.argv[1].splitlines() if line.startswith("{")][-1])
assert (s["pass"], s["fail"]) == (7, 1), s
f = s["failed"][0]
assert (f["slot"], f["reason"], f["errorCode"], f["systemErrorCode"]) == (2, "Fail: Chip Update", 113, 31), f
EOF

# --- scan and every maintenance command -----------------------------------------
run "${FAST[@]}" scan
expect_rc 0 "scan"
expect_out $'CHIPINFO\tBLANK' "scan: chip information"

faulty=${station/\[Bridge2\]$'\n'/[Bridge2]$'\n'Faults=busy-forever$'\n'}
printf '%s\n' "${faulty/\[Bridge3\]$'\n'/[Bridge3]$'\n'Faults=eject-refuse=3$'\n'}" >"$D/faulty.ini"
M=(--sim "Z:$D/faulty.ini" --time-scale 1000 --headless)
run "${M[@]}" erase-all
expect_rc 3 "erase-all"
expect_count " Erase Done" 7 "erase-all"
expect_count "STATUS 2 Erase Time Out" 1 "erase-all"
run "${M[@]}" relink-all
expect_rc 0 "relink-all"
expect_count " Re-Link" 8 "relink-all"
run --sim "Z:$D/faulty.ini" --time-scale 1000 --format json --headless safe-removal-all
expect_rc 3 "safe-removal-all"
expect_out '"failed":[{"slot":3,"reason":"Not removed"' "safe-removal-all"
run "${FAST[@]}" dump 1000
expect_rc 0 "dump"
expect_out $'004096\t\t1000\t\tFF\tFF' "dump"
other 'LocatePort=1'
run "${FAST[@]}" scan
grep -q $'Port02=2\r' "$D/Other.ini" || fail "scan with LocatePort: no port binding"
sed -i 's/Port01=1/Port01=2/; s/Port02=2/Port02=1/' "$D/Other.ini"
run "${FAST[@]}" clean-port
expect_rc 0 "clean-port"
grep -q $'Port01=1\r' "$D/Other.ini" || fail "clean-port: the bindings were not made anew"
run "${FAST[@]}" reset-record
expect_rc 0 "reset-record"
grep -q $'\\[Record\\]\r' "$D/Other.ini" && grep -q $'PASS=0\r' "$D/Other.ini" ||
  fail "reset-record: totals not 0"

# --- refusals and what this build leaves out ------------------------------------
run --headless bogus
expect_rc 64 "unknown command"
other '[LastUsed]' 'UserProfile=Chip'
run "${FAST[@]}" run
expect_rc 2 "run without a mode"
expect_out "MSG 1 Choose At Least One Operation" "run without a mode"
crlf '[Control]' 'Interface=1' >"$D/Other.ini"
run "${FAST[@]}" scan
expect_rc 1 "wrong Interface"
expect_out "BOX Wrong _Interface_ value in Other.ini" "wrong Interface"
run --headless report --html "Z:$D/r.html"
expect_rc 64 "report --html"
expect_out "--html needs a build with the window" "report --html"
(cd "$D" && echo secret | "$WINE_RUN" "$EXE" set-password >"$D/password.txt" 2>&1)
RC=$?
OUT=$(tr -d '\r' <"$D/password.txt")
expect_rc 1 "set-password"
expect_out "cannot set a station password" "set-password"
grep -q -i 'password' "$D/Other.ini" && fail "set-password: Other.ini holds a password"
other '[LastUsed]' 'UserProfile=Chip' '[Database]' 'Service=line'
run "${FAST[@]}" run --modes MP
expect_rc 2 "a station with a line database"
expect_out "START refused: the line database is not usable: this build has no line database" \
  "a station with a line database"
run --headless report --db
expect_rc 2 "report --db"
expect_out "this build has no line database (no libpq" "report --db"

# --- a new station: init --demo, its profile checked, its demo run --------------------
N=$SCRATCH/new-station
rm -rf "$N"
OUT=$("$WINE_RUN" "$EXE" init --demo --workdir "Z:$N" 2>&1 | tr -d '\r')
[[ -f $N/Other.ini && -f $N/Profile/Demo.ini && -f $N/sim-station.ini ]] || fail "init --demo: $OUT"
grep -q $'Interface=0\r' "$N/Other.ini" || fail "init --demo: Other.ini without CR LF"
OUT=$(cd "$N" && "$WINE_RUN" "$EXE" profile check Demo 2>&1 | tr -d '\r')
grep -q "START accepts it" <<<"$OUT" || fail "profile check: $OUT"
# MP only: the demo's QC minimums are real speeds, which a loaded machine
# running the station 50 times faster does not reach.
OUT=$(cd "$N" && "$WINE_RUN" "$EXE" --sim sim-station.ini --time-scale 50 --headless run \
  --modes MP 2>&1 | tr -d '\r')
grep -q "COUNTERS 8 0 8 0" <<<"$OUT" ||
  fail "the demo run of a new station:"$'\n'"$(tail -n 15 <<<"$OUT")"

# --- names outside ASCII: a Chinese profile in a folder no ANSI code page holds ---
# Wine shows a Windows name to Linux as UTF-8, so the files must appear here
# under the very names given; the names inside Other.ini are code page 950.
# Wine reads the command line in the locale's character set, as a user who
# types Chinese has it.
U="$SCRATCH/工作站 ü"
rm -rf "$U"
unicode() { # ARGS...: run in $U, given as Wine's Z: drive
  local raw
  raw=$(mktemp)
  (cd "$U" && LC_ALL=C.UTF-8 "$WINE_RUN" "$EXE" --workdir "Z:$U" "$@" >"$raw" 2>&1)
  RC=$?
  OUT=$(tr -d '\r' <"$raw")
  rm -f "$raw"
}
OUT=$(LC_ALL=C.UTF-8 "$WINE_RUN" "$EXE" init --workdir "Z:$U" 2>&1 | tr -d '\r')
[[ -f $U/Other.ini && -d $U/Profile ]] || fail "init in a Chinese folder: $OUT"
unicode profile new 晶片
expect_rc 0 "profile new with a Chinese name"
[[ -f $U/Profile/晶片.ini ]] || fail "profile new 晶片: no Profile/晶片.ini; $(ls "$U/Profile")"
chip_profile >"$U/Profile/晶片.ini"
qc_profile >"$U/QC Profile/品檢.ini"
cp "$SOURCE/docs/sim-default-station.ini" "$U/模擬.ini"
crlf '[Control]' 'Interface=0' '[LastUsed]' 'UserProfile=晶片' 'QCProfile=品檢' \
  | iconv -f UTF-8 -t CP950 >"$U/Other.ini"
unicode profile check 晶片
expect_out "START accepts it" "profile check 晶片"
unicode --sim "Z:$U/模擬.ini" --time-scale 50 --headless scan
expect_rc 0 "scan in a Chinese folder"
expect_out $'CHIPINFO\tBLANK' "scan in a Chinese folder"
unicode --sim "Z:$U/模擬.ini" --time-scale 50 --headless run --modes MP,SATA
expect_rc 0 "run MP and QC with Chinese profiles"
expect_count "Test QCSATA" 8 "run with Chinese profiles: QC tests"
expect_out "COUNTERS 8 0 8 0" "run with Chinese profiles: totals"
grep -q 'Barcode_String_Check=0107' "$U/Profile/晶片.ini" ||
  fail "run with Chinese profiles: serial advance not saved in Profile/晶片.ini"
[[ $(ls "$U/Profile") == 晶片.ini && $(ls "$U/QC Profile") == 品檢.ini ]] ||
  fail "profiles written under other names: $(ls "$U/Profile" "$U/QC Profile")"
iconv -f CP950 -t UTF-8 "$U/Other.ini" | grep -q $'UserProfile=晶片\r' ||
  fail "Other.ini: the profile's name is no longer 晶片 in code page 950"
rows=$(cat "$U"/Log/*.log 2>/dev/null | LC_ALL=C grep -c -P '\tPASS\t')
[[ $rows == 8 ]] || fail "result table in the Chinese folder: $rows PASS rows, expected 8"
unicode --headless report
expect_out "slot results: 8, PASS 8, FAIL 0" "report in a Chinese folder"
unicode --sim "Z:$U/模擬.ini" --time-scale 50 --format json --headless run --modes MP
python3 - "$OUT" "$U" <<'EOF' || fail "json run in a Chinese folder: the record files"
import json, sys
s = json.loads([line for line in sys.argv[1].splitlines() if line.startswith("{")][-1])
assert (s["pass"], s["exit"]) == (8, 0), s
want = "Z:" + sys.argv[2].replace("/", "\\") + "\\Log\\"
assert len(s["records"]) == 1 and s["records"][0].startswith(want), (s["records"], want)
EOF

# --- the single-instance lock: a second station is told who runs ------------------
other '[LastUsed]' 'UserProfile=Chip' 'QCProfile=Q'
(cd "$D" && "$WINE_RUN" "$EXE" --workdir "Z:$D" --sim-default --time-scale 2 --headless \
  run --modes MP,SATA >"$D/first.txt" 2>&1) &
first=$!
for _ in $(seq 200); do grep -q 'STATUS' "$D/first.txt" 2>/dev/null && break; sleep 0.05; done
run "${FAST[@]}" scan
expect_rc 1 "second instance"
expect_out "qv250-mp: a station already runs (process " "second instance"
wait "$first" || fail "the first instance failed"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all headless checks passed"
