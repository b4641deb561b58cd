#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A stand-in for qv250-mp that runs one slot and then breaks the one promise
named by FAKE_FAULT (or none), so the soak's checks can be seen to catch it."""
import os
import re
import signal
import sys
import time

args = sys.argv[1:]
workdir = args[args.index("--workdir") + 1]
fault = os.environ.get("FAKE_FAULT", "")


def path(*names):
    return os.path.join(workdir, *names)


def totals():
    with open(path("Other.ini"), newline="") as f:
        text = f.read()
    found = re.search(r"\[Record\]\r\nPASS=(\d+)\r\nFAIL=(\d+)\r\n", text)
    return (int(found.group(1)), int(found.group(2))) if found else (0, 0), text


if fault == "hang":
    time.sleep(3600)
if fault == "crash":
    os.kill(os.getpid(), signal.SIGSEGV)

os.makedirs(path("Log"), exist_ok=True)
table = path("Log", "table.log")
rows = 0
if os.path.exists(table):
    with open(table, "rb") as f:
        rows = f.read().count(b"\r\n") - 1
else:
    with open(table, "wb") as f:
        f.write(b"NO.\t" + b"\t".join(b"H" for _ in range(34)) + b"\r\n")
serial = b"'0001'" if fault == "serial" else b"'%04d'" % (rows + 100)
fields = [b"%04d" % (rows + 1), b"d", b"t", b"PASS", b"N/A", b"", serial] + [b"x"] * 28
with open(table, "ab") as f:
    f.write(b"\t".join(fields) + (b"" if fault == "torn" else b"\r\n"))

(passed, failed), text = totals()
text = re.sub(r"\[Record\]\r\n.*", "", text, flags=re.S)
passed += 0 if fault == "totals" else 1
with open(path("Other.ini"), "w", newline="") as f:
    f.write(text + f"[Record]\r\nPASS={passed}\r\nFAIL={failed}\r\n")
if fault == "ini":
    with open(path("Profile", "Soak.ini"), "w", newline="") as f:
        f.write("[Setting]\r\nVID=1D")

print("MSG 0 -------- 2026/12/18 10:00:00 --------")
print("CAPTION 1 CHIP")
print("STATUS 1 Update Chip PASS")
print("CAPTION 1 " + ("CHIP" if fault == "caption" else "PASS"))
print("FINISHED")
sys.exit(5 if fault == "status" else 0)
