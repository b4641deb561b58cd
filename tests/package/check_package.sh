#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package as scripts/package does and checks what it
# holds, its control fields, its maintainer scripts and lintian's verdict.
#   check_package.sh SOURCE_DIR WORK_DIR VERSION
set -euo pipefail
SRC=$1
WORK=$2
VERSION=$3
rm -rf "$WORK"
mkdir -p "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! QV250_PACKAGE_BUILD_DIR="$WORK/build" "$SRC/scripts/package" "$WORK" >"$WORK/package.out" 2>&1; then
  cat "$WORK/package.out"
  fail "scripts/package"
fi
deb=$(tail -n 1 "$WORK/package.out")
[[ $(basename "$deb") == "qv250-mp_${VERSION}_amd64.deb" ]] || fail "package name $deb"

# The files (not folders) it installs, exactly.
expected="$WORK/expected" actual="$WORK/actual"
{
  echo ./usr/bin/qv250-mp
  echo ./usr/lib/udev/rules.d/70-qv250-station.rules
  echo ./usr/share/applications/qv250-mp.desktop
  echo ./usr/share/bash-completion/completions/qv250-mp
  echo ./usr/share/icons/hicolor/48x48/apps/qv250-mp.png
  echo ./usr/share/icons/hicolor/scalable/apps/qv250-mp.svg
  echo ./usr/share/man/man1/qv250-mp.1.gz
  echo ./usr/share/doc/qv250-mp/README.md
  echo ./usr/share/doc/qv250-mp/changelog.gz
  echo ./usr/share/doc/qv250-mp/copyright
  echo ./usr/share/qv250-mp/ErrorList.html
  for f in "$SRC"/docs/*.md "$SRC"/docs/*.ini "$SRC"/docs/*.png; do
    [[ -e $f ]] && echo "./usr/share/doc/qv250-mp/$(basename "$f")"
  done
} | sort >"$expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$actual"
diff -u "$expected" "$actual" || fail "file list differs"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == qv250-mp ]] || fail "Package field"
[[ $(field Version) == "$VERSION" ]] || fail "Version field $(field Version)"
[[ $(field Architecture) == amd64 ]] || fail "Architecture field"
[[ $(field Depends) == *libqt6widgets6* ]] || fail "Depends lacks the Qt libraries"

# The packaged program reports the project's version.
dpkg-deb -x "$deb" "$WORK/root"
[[ $("$WORK/root/usr/bin/qv250-mp" --version) == "qv250-mp $VERSION" ]] || fail "--version"
file "$WORK/root/usr/share/icons/hicolor/48x48/apps/qv250-mp.png" | grep -q '48 x 48' ||
  fail "icon is not 48 x 48"

# A new station from the package alone: the packaged program, in a folder
# far from the source tree, as an unprivileged user (nobody when the test
# runs as root): init --demo, then a headless run passes; a broken profile
# is reported; the desktop entry's command makes the user's station folder
# on its first start and keeps the window open.
user=$(mktemp -d /tmp/qv-package-user.XXXXXX)
trap 'rm -rf "$user"' EXIT
mkdir -p "$user/home"
cp "$WORK/root/usr/bin/qv250-mp" "$user/qv250-mp"
chmod -R a+rwX "$user"
as_user() {
  local env=(env -i "HOME=$user/home" "XDG_RUNTIME_DIR=$user/home" "PATH=/usr/bin:/bin"
    "LANG=C.UTF-8")
  if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null; then
    (cd "$user/home" && setpriv --reuid=65534 --regid=65534 --clear-groups "${env[@]}" "$@")
  else
    (cd "$user/home" && "${env[@]}" "$@")
  fi
}
qv="$user/qv250-mp"
as_user "$qv" init --demo --workdir station >"$WORK/init.out" 2>&1 || fail "init --demo: $(cat "$WORK/init.out")"
grep -q "^Next: qv250-mp --workdir '$user/home/station' --sim '$user/home/station/sim-station.ini' --headless run$" \
  "$WORK/init.out" || fail "init --demo names no next command: $(cat "$WORK/init.out")"
as_user "$qv" --workdir station --sim station/sim-station.ini --time-scale 10 --headless run \
  >"$WORK/run.out" 2>&1 || fail "the demo run: $(tail -n 20 "$WORK/run.out")"
grep -q '^COUNTERS 8 0 8 0$' "$WORK/run.out" || fail "the demo run did not pass 8 slots"
printf '[Setting]\r\nVID=1D6B\r\nPID=0250\r\nReversion=0100\r\n[GUI]\r\nLogFile=0\r\nChipOperation=1\r\n' \
  >"$user/home/station/Profile/Broken.ini"
set +e
as_user "$qv" --workdir station profile check Broken >"$WORK/check.out" 2>&1
status=$?
set -e
[[ $status == 2 ]] || fail "profile check of a broken profile exited $status"
grep -q '^  Reversion Should Be \*\.\*\*$' "$WORK/check.out" || fail "profile check: $(cat "$WORK/check.out")"
grep -q "^  Barcode Length Can't Be 0!$" "$WORK/check.out" || fail "profile check lists one problem only"
exec_line=$(sed -n 's/^Exec=//p' "$WORK/root/usr/share/applications/qv250-mp.desktop")
[[ $exec_line == "qv250-mp --user-station" ]] || fail "desktop Exec=$exec_line"
set +e
as_user env QT_QPA_PLATFORM=offscreen timeout 5 "$qv" --user-station >"$WORK/window.out" 2>&1
status=$?
set -e
[[ $status == 124 ]] || fail "the window of the desktop entry ended with $status: $(cat "$WORK/window.out")"
[[ -f "$user/home/.local/share/qv250-mp/station/Other.ini" ]] || fail "no user station folder"
# The packaged completion knows the commands, in a plain bash.
words=$(bash -c 'source "$1"; COMP_WORDS=(qv250-mp --headless r); COMP_CWORD=2; _qv250_mp
  echo "${COMPREPLY[*]}"' _ "$WORK/root/usr/share/bash-completion/completions/qv250-mp")
[[ $words == "run relink-all reset-record report release releases" ]] || fail "completion gave: $words"

# postinst with stand-ins for the system's tools: the group is created once,
# and a machine without udev (a container, a chroot) installs fine.
dpkg-deb -e "$deb" "$WORK/control"
stub="$WORK/stub"
mkdir -p "$stub"
cat >"$stub/getent" <<'STUB'
#!/bin/sh
/bin/grep -qx "$2" "$GROUPS_FILE" 2>/dev/null
STUB
cat >"$stub/groupadd" <<'STUB'
#!/bin/sh
echo "groupadd $*" >>"$CALLS"
echo "$2" >>"$GROUPS_FILE"
STUB
chmod +x "$stub"/*
export GROUPS_FILE="$WORK/groups" CALLS="$WORK/calls"
for _ in 1 2; do
  PATH="$stub" /bin/sh "$WORK/control/postinst" configure || fail "postinst configure"
done
[[ $(cat "$CALLS") == "groupadd --system qv250" ]] || fail "postinst calls: $(cat "$CALLS")"
PATH="$stub" /bin/sh "$WORK/control/postrm" remove || fail "postrm remove"

# No error and no warning. Two informational tags remain and are kept on
# purpose: binary-has-unneeded-section (.comment, the compiler's note that
# CPack's strip leaves) and package-contains-documentation-outside-usr-share-doc
# (ErrorList.html in /usr/share/qv250-mp is data the Help menu opens from a
# station's working directory, not documentation).
lintian --fail-on error,warning "$deb" || fail "lintian"
echo "package OK: $deb"
