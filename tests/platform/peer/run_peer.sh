#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compares the station's CP950 codec and INI reads with Windows' conversions
# and profile functions as Wine implements them: builds the probe with
# MinGW, runs it under Wine in the zh_TW locale (ANSI code page 950), then
# runs the comparison test on its output. Usage:
#   run_peer.sh MINGW_GCC WINE64 TEST_PLATFORM_BINARY PROBE_SOURCE
set -euo pipefail
gcc=$1 wine=$2 tests=$3 probe=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gcc" -O1 -o "$work/probe.exe" "$probe"
mkdir -p "$work/out"
(cd "$work/out" && LC_ALL=zh_TW.UTF-8 LANG=zh_TW.UTF-8 WINEPREFIX="$work/prefix" \
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" "$work/probe.exe")
# The prefix goes only once its server has written it.
server=$(dirname "$wine")/wineserver
if [[ -x $server ]]; then
  WINEPREFIX="$work/prefix" "$server" -w || true
fi
QV_CP950_PEER_DIR="$work/out" "$tests" --gtest_filter='Cp950Peer.*' --gtest_also_run_disabled_tests
