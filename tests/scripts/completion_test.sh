#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The bash completion the package installs: what it offers after a few
# typical words, in a station folder of its own.
set -euo pipefail
SOURCE=$1
# shellcheck source=/dev/null
source "$SOURCE/packaging/qv250-mp.bash"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/Profile" "$dir/QC Profile"
: >"$dir/Profile/Line3.ini"
: >"$dir/QC Profile/Q7.ini"
cd "$dir"

failures=0
offers() { # "words typed, the last one being completed" expected...
  local line=$1
  shift
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _qv250_mp
  local got=" ${COMPREPLY[*]} " want
  for want in "$@"; do
    if [[ $got != *" $want "* ]]; then
      echo "completion_test: '$line' does not offer $want (offers:$got)"
      failures=$((failures + 1))
    fi
  done
}

offers "qv250-mp tr" trace
offers "qv250-mp rel" release releases
offers "qv250-mp line" line-view
offers "qv250-mp release --" --note --show
offers "qv250-mp line-view --" --listen --service --url
offers "qv250-mp releases L" Line3
offers "qv250-mp profile " new check show
offers "qv250-mp profile check L" Line3
offers "qv250-mp profile show --qc Q" Q7
offers "qv250-mp profile check Line3 --slots " 3 8
offers "qv250-mp --headless run --slots " 1 2 4 8
offers "qv250-mp --format " human lines json
((failures == 0)) && echo "completion_test: every case offered what it should"
exit $((failures > 0))
