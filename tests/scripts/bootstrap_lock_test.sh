#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/bootstrap against a package manager whose lock another process
# holds: fake apt-get, dpkg-query and sudo on PATH, no real install.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
# Every package is there but fio.
[[ ${!#} == fio ]] && exit 1
printf 'install ok installed'
FAKE
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
# The lock is held for the first $BUSY calls.
calls=$(( $(cat "$STATE" 2>/dev/null || echo 0) + 1 ))
echo "$calls" >"$STATE"
if ((calls <= BUSY)); then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
echo "$*" >>"$STATE.done"
FAKE
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

fail() { echo "FAIL: $*"; exit 1; }

# Held for three calls, then free: bootstrap waits, says so once, installs.
out=$(PATH="$work/bin:$PATH" STATE="$work/s1" BUSY=3 QV_BOOTSTRAP_LOCK_RETRY=0 \
  bash "$source_dir/scripts/bootstrap" 2>&1) || fail "bootstrap failed while the lock came free: $out"
[[ $(grep -c 'holds the lock; waiting up to 10 minutes' <<<"$out") == 1 ]] ||
  fail "the wait is not said exactly once: $out"
grep -q 'install .*fio' "$work/s1.done" || fail "fio was not installed: $(cat "$work/s1.done")"
grep -q '^-o DPkg::Lock::Timeout=600 update' "$work/s1.done" || fail "update did not run with the lock timeout"

# Held for ever: bootstrap gives up after the wait with apt's own message.
set +e
out=$(PATH="$work/bin:$PATH" STATE="$work/s2" BUSY=1000 QV_BOOTSTRAP_LOCK_WAIT=1 \
  QV_BOOTSTRAP_LOCK_RETRY=0.2 bash "$source_dir/scripts/bootstrap" 2>&1)
rc=$?
set -e
((rc != 0)) || fail "bootstrap succeeded although the lock was never free"
grep -q 'Could not get lock' <<<"$out" || fail "apt's reason is not shown: $out"
echo "PASS bootstrap waits for the package manager lock"
