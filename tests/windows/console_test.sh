#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the console case of the Windows tests on a pseudo-terminal, so that
# Wine gives it a console, and fails unless it ran and passed (skipped is a
# failure here). The console's own output is a screen redrawn by Wine, so
# the verdict comes from gtest's XML report.
#   console_test.sh WINE_RUN TEST_EXE SCRATCH_DIR
set -euo pipefail
WINE_RUN=$1 EXE=$2 SCRATCH=$3
mkdir -p "$SCRATCH"
report=$SCRATCH/console.xml
rm -f "$report"
command -v script >/dev/null || { echo "FAIL: script(1) is not installed"; exit 1; }
printf -v cmd '%q ' "$WINE_RUN" "$EXE" \
  --gtest_filter=WindowsConsole.AConsoleIsAskedForUtf8AndForVirtualTerminalModeByTheHumanView \
  "--gtest_output=xml:Z:$report"
script -qec "$cmd" /dev/null >"$SCRATCH/console.txt" 2>&1 </dev/null || true
[[ -f $report ]] || { echo "FAIL: no report from the console case"; exit 1; }
python3 - "$report" <<'PY'
import sys
import xml.etree.ElementTree as ET
cases = ET.parse(sys.argv[1]).getroot().findall(".//testcase")
assert len(cases) == 1, f"{len(cases)} cases ran"
case = cases[0]
problems = [c.tag for c in case if c.tag in ("failure", "skipped", "error")]
assert case.get("result") == "completed" and not problems, \
    f"{case.get('name')}: {case.get('result')} {problems} " + \
    " ".join(c.get("message", "") for c in case)
print(f"ok: {case.get('name')} ran on a console and passed")
PY
