#!/usr/bin/env bash
# The layering check must fail on each kind of fault it promises to catch,
# each planted alone in a small tree of the real layers, and pass on the
# tree without the fault.
set -euo pipefail
check=$1; shift
layers=("$@")
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

plant() { # folder/file.cpp, its include line
    mkdir -p "$tree/$(dirname "$1")"
    printf '%s\n' "$2" >"$tree/$1"
}
clean_tree() {
    rm -rf "${tree:?}"/*
    plant station/ok.cpp '#include "platform/clock.h"'
    plant run/ok.cpp '#include "jobs/update_job.h"'
    plant assembly/ok.cpp '#include "platform/sim/sim_station.h"'
    plant platform/sim/ok.cpp '#include <unistd.h>'
    plant ui/ok.cpp '#include <QWidget>'
}
expect() { # pass|fail, what
    local want=$1 what=$2 rc=0
    python3 "$check" "$tree" "${layers[@]}" >"$tree.out" 2>&1 || rc=$?
    if [[ $want == pass && $rc != 0 ]] || [[ $want == fail && $rc != 1 ]]; then
        echo "FAIL: $what: expected $want, exit $rc"
        cat "$tree.out"
        exit 1
    fi
    echo "ok: $what ($want)"
}

clean_tree
expect pass "the clean tree"
for fault in 'station/up.cpp|#include "run/station_engine.h"' \
             'jobs/up.h|#include "pages/main_window_model.h"' \
             'run/backend.cpp|#include "platform/linux/linux_platform.h"' \
             'chip/os.cpp|#include <sys/stat.h>' \
             'records/qt.cpp|#include <QString>' \
             'stray/file.cpp|#include "platform/clock.h"'; do
    clean_tree
    plant "${fault%%|*}" "${fault#*|}"
    expect fail "${fault%%|*}: ${fault#*|}"
done
rm -f "$tree.out"
