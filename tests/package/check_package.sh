#!/usr/bin/env bash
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
