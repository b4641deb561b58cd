#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The soak's checks catch what they are for: scripts/soak against a stand-in
executable, once well-behaved (no violation) and once per broken promise."""
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
soak = os.path.join(here, "..", "..", "scripts", "soak")
fake = os.path.join(here, "fake_station.py")

CASES = {
    "": None,
    "status": "exit status 5 is not documented",
    "crash": "ended by signal 11",
    "hang": "(hang)",
    "caption": "slot 1 started but ended as 'CHIP'",
    "torn": "does not end with CR LF",
    "totals": "[Record] PASS/FAIL",
    "ini": "Profile/Soak.ini lost its section(s) GUI",
    "serial": "serial(s) issued twice: 0001",
}

failures = 0
for fault, expected in CASES.items():
    run = subprocess.run([sys.executable, soak, "--runs", "2", "--seed", "7", "--bin", fake,
                          "--jobs", "2", "--time-limit", "2", "--no-keep", "--strict"],
                         env=dict(os.environ, FAKE_FAULT=fault), capture_output=True, text=True)
    clean = run.returncode == 0 and "2 runs, 0 violations" in run.stdout
    caught = expected is not None and run.returncode == 1 and expected in run.stdout
    if not (clean if expected is None else caught):
        failures += 1
        print(f"FAKE_FAULT={fault!r}: expected {expected or 'no violation'!r}, got:\n{run.stdout}"
              f"{run.stderr}")
print(f"{len(CASES) - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
