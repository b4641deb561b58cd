#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Fails when a file of src/ reaches above its own layer.

usage: check_layering.py SRC_DIR LAYER...   (the layers from the ground up)

A file of layer L may include headers of L and of the layers listed before
it. Besides:
  - the back ends (platform/sim, platform/linux) are included only by each
    other's own files and by the layers from `assembly` up, which choose one;
  - only platform/ includes the operating system's headers or calls the
    operating system itself (a POSIX call at global scope, `::open(`, or a
    Win32 file or device call), which the C and C++ headers can declare
    without an OS header in sight; ordinary files may be read and written
    with the standard library's streams anywhere;
  - outside platform/, a path crosses between the station's UTF-8 strings
    and std::filesystem::path or the C runtime only through
    platform/utf8_path.h: no path made from a narrow string, no path read
    back with string(), no fopen, and the filesystem calls and file streams
    are given paths, never strings (narrow strings are the ANSI code page
    on Windows);
  - only ui/ and app/ include Qt;
  - only web/ includes the HTTP server library (httplib.h);
  - a folder's CMakeLists.txt links the library of every other folder it
    includes from (qv_<folder>, qv_platform_sim for platform/sim), so the
    dependencies written there stay the ones the code has.
Prints every offending include as FILE:LINE: reason, and exits 1 if any.
"""
import os
import re
import sys

BACKENDS = ("platform/sim", "platform/linux")
CHOOSES_BACKEND = "assembly"
OS_HEADER = re.compile(
    r"^(sys/|scsi/|linux/|asm/|fcntl\.h|unistd\.h|poll\.h|signal\.h|dirent\.h|termios\.h|"
    r"libudev\.h|blkid/|libmount|sodium|pwd\.h|grp\.h|mntent\.h|spawn\.h|sched\.h)")
OS_CALL = re.compile(
    r"(?<![\w:])::(open|openat|creat|read|write|pread|pwrite|close|fsync|fdatasync|ioctl|"
    r"fileno|lseek|ftruncate|unlink|rename|mkdir|rmdir|stat|fstat|lstat|mmap|dup|dup2|"
    r"fcntl|flock|opendir|readdir|kill|fork|execv|execvp|getpid)\s*\("
    r"|\b(CreateFile[AW]?|DeviceIoControl|ReadFile|WriteFile|FlushFileBuffers|"
    r"MoveFileEx[AW]?)\s*\(")
NARROW_PATH = re.compile(
    r"\.(generic_)?string\(\)|(?<![\w:])(std::)?fopen\s*\(|"
    r"\b(fs|std::filesystem)::path\s*[({]\s*[^)\s}]")
PATH_TAKER = re.compile(
    r"\b(?:fs|std::filesystem)::(?:exists|is_directory|is_regular_file|is_symlink|file_size|"
    r"remove|remove_all|rename|create_directory|create_directories|absolute|canonical|"
    r"weakly_canonical|resize_file|current_path|status|directory_iterator)\s*\(\s*([^,)]*)"
    r"|\b(?:fs|std::filesystem)::directory_iterator\s+\w+\s*\(\s*([^,)]*)"
    r"|\b(?:std::)?[io]?fstream\s+\w+\s*[({]\s*([^,)]*)")
QT_HEADER = re.compile(r"^Q[A-Za-z]")
QT_LAYERS = ("ui", "app")
HTTP_HEADER = re.compile(r"^httplib\.h$")
HTTP_LAYER = "web"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def part_of(rel):
    """The layer (or back end) a path under src/ belongs to."""
    for backend in BACKENDS:
        if rel.startswith(backend + "/"):
            return backend
    return rel.split("/", 1)[0]


def is_path_argument(arg, text):
    """Whether a call's first argument is a std::filesystem::path already."""
    arg = arg.strip()
    if arg in ("", "ec", "error") or re.match(r"(qv::)?(platform::)?pathFromUtf8\(", arg) or \
            arg.endswith("path()"):
        return True
    name = re.escape(arg)
    return bool(re.search(r"\bpath\b[&\s]+" + name + r"\b", text) or
                re.search(r"\[\w+,\s*" + name + r"\]", text))


def narrow_path_faults(rel, text):
    faults = []
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("//"):
            continue
        found = NARROW_PATH.search(line)
        if found:
            faults.append(f"{rel}:{number}: {found.group(0).strip()}: a narrow path outside "
                          f"platform/ (use platform/utf8_path.h)")
        for taker in PATH_TAKER.finditer(line):
            arg = next(g for g in taker.groups() if g is not None)
            if not is_path_argument(arg, text):
                faults.append(f"{rel}:{number}: {arg.strip()}: a string given as a path "
                              f"(use platform::pathFromUtf8)")
    return faults


def main():
    src, layers = sys.argv[1], sys.argv[2:]
    rank = {name: n for n, name in enumerate(layers)}
    faults = []
    uses = {}  # part -> {used part: first "file:line"}
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp", ".h.in")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src)
            own = part_of(rel)
            layer = own.split("/", 1)[0]
            if layer not in rank:
                faults.append(f"{rel}: folder '{layer}' is not a layer")
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            if layer != "platform":
                faults.extend(narrow_path_faults(rel, text))
            for number, line in enumerate(text.splitlines(True), 1):
                if layer != "platform" and not line.lstrip().startswith("//"):
                    call = OS_CALL.search(line)
                    if call:
                        faults.append(f"{rel}:{number}: {call.group(0).rstrip('( ')}: an "
                                      f"operating-system call outside platform/")
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, header = m.groups()
                where = f"{rel}:{number}: {header}"
                if kind == "<":
                    if OS_HEADER.match(header) and layer != "platform":
                        faults.append(f"{where}: an operating-system header outside platform/")
                    elif QT_HEADER.match(header) and layer not in QT_LAYERS:
                        faults.append(f"{where}: Qt outside ui/ and app/")
                    elif HTTP_HEADER.match(header) and layer != HTTP_LAYER:
                        faults.append(f"{where}: the HTTP server library outside web/")
                    continue
                if "/" not in header:
                    continue  # a generated or same-folder header
                target = part_of(header)
                target_layer = target.split("/", 1)[0]
                if target_layer not in rank:
                    continue  # generated/ and other include folders
                if target != own:
                    uses.setdefault(own, {}).setdefault(target, f"{rel}:{number}")
                if rank[target_layer] > rank[layer]:
                    faults.append(f"{where}: '{layer}' may not use the higher layer "
                                  f"'{target_layer}'")
                elif target in BACKENDS and target != own and \
                        rank[layer] < rank[CHOOSES_BACKEND]:
                    faults.append(f"{where}: only '{CHOOSES_BACKEND}' and above choose "
                                  f"a back end")
    for part, used in sorted(uses.items()):
        cmake = os.path.join(src, part, "CMakeLists.txt")
        if not os.path.exists(cmake):
            faults.append(f"{part}/: no CMakeLists.txt")
            continue
        with open(cmake, encoding="utf-8") as f:
            linked = set(re.findall(r"\bqv_\w+", f.read()))
        for target, where in sorted(used.items()):
            library = "qv_" + target.replace("/", "_")
            if library not in linked:
                faults.append(f"{part}/CMakeLists.txt: {where} uses {target}/ but {library} "
                              f"is not linked")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) in the layering {' < '.join(layers)}")
        return 1
    print(f"layering holds: {' < '.join(layers)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
