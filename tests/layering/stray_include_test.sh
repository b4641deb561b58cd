#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The layering check must fail on each kind of fault it promises to catch,
# each planted alone in a small tree of the real layers, for the reason it
# gives, and pass on the tree without the fault.
set -euo pipefail
check=$1; shift
layers=("$@")
tree=$(mktemp -d)
out=$(mktemp)
trap 'rm -rf "$tree" "$out"' EXIT

plant() { # path, line
    mkdir -p "$tree/$(dirname "$1")"
    printf '%s\n' "$2" >>"$tree/$1"
}
clean_tree() {
    rm -rf "${tree:?}"/*
    plant station/ok.cpp '#include "platform/clock.h"'
    plant station/CMakeLists.txt 'qv_library(qv_station DEPS qv_platform)'
    plant run/ok.cpp '#include "jobs/update_job.h"'
    plant run/CMakeLists.txt 'qv_library(qv_run DEPS qv_jobs)'
    plant assembly/ok.cpp '#include "platform/sim/sim_station.h"'
    plant assembly/CMakeLists.txt 'qv_library(qv_assembly DEPS qv_platform_sim)'
    plant platform/sim/ok.cpp '#include <unistd.h>'
    plant ui/ok.cpp '#include <QWidget>'
    plant web/ok.cpp '#include <httplib.h>'
    plant records/CMakeLists.txt 'qv_library(qv_records DEPS qv_station)'
    plant records/paths.cpp '    std::ifstream in(platform::pathFromUtf8(name), std::ios::binary);'
    plant records/paths.cpp 'bool there(const fs::path& file) { return fs::exists(file, ec); }'
}
expect() { # pass|fail, what, reason the output must give
    local want=$1 what=$2 reason=${3:-} rc=0
    python3 "$check" "$tree" "${layers[@]}" >"$out" 2>&1 || rc=$?
    if [[ $want == pass && $rc != 0 ]] || [[ $want == fail && $rc != 1 ]] ||
        ! grep -q -- "$reason" "$out"; then
        echo "FAIL: $what: expected $want${reason:+ ($reason)}, exit $rc"
        cat "$out"
        exit 1
    fi
    echo "ok: $what ($want)"
}

clean_tree
expect pass "the clean tree" "layering holds"
while IFS='|' read -r file line reason; do
    clean_tree
    plant "$file" "$line"
    expect fail "$file: $line" "$reason"
done <<'CASES'
station/up.cpp|#include "run/station_engine.h"|may not use the higher layer 'run'
jobs/up.h|#include "pages/main_window_model.h"|may not use the higher layer 'pages'
run/backend.cpp|#include "platform/linux/linux_platform.h"|choose a back end
chip/os.cpp|#include <sys/stat.h>|operating-system header
records/call.cpp|    const int fd = ::open(path.c_str(), O_RDONLY);|operating-system call outside
volume/win.cpp|    HANDLE h = CreateFileW(path, 0, 0, nullptr, 0, 0, nullptr);|operating-system call outside
records/qt.cpp|#include <QString>|Qt outside
web/qt.cpp|#include <QString>|Qt outside
app/http.cpp|#include <httplib.h>|HTTP server library outside web/
stray/file.cpp|#include "platform/clock.h"|not a layer
config/narrow.cpp|    return (fs::path(dir) / "Other.ini").string();|a narrow path outside platform/
records/narrow.cpp|    const std::string name = entry.path().filename().string();|a narrow path outside platform/
records/fopen.cpp|    std::FILE* file = std::fopen(path.c_str(), "ab");|a narrow path outside platform/
records/stream.cpp|    std::ifstream in(name, std::ios::binary);|a string given as a path
app/exists.cpp|    if (fs::exists(dir + "/Other.ini", ec)) {|a string given as a path
app/iterate.cpp|    for (fs::directory_iterator it(folder_, ec), end; it != end; ++it) {|a string given as a path
records/unlinked.cpp|#include "platform/clock.h"|qv_platform is not linked
CASES
