#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The station's checks on the VM's kernel, with the real back end. Every
# check prints one "PASS name: detail" or "FAIL name: detail" line; the
# output of each station command is kept in /vmwork/<check>.out.
B=$(cat /build-path)
MP=$B/src/qv250-mp
SRV=$B/tests/vm/qv-usbip-bridges
OUT=/vmwork
ONLY=$(cat /vmwork/only 2>/dev/null)
OPERATOR="/usr/bin/setpriv --reuid=1000 --regid=1000 --groups=990 --inh-caps=-all"
export XDG_RUNTIME_DIR=/run/qv HOME=/tmp
export TSAN_OPTIONS=suppressions=/qv/tsan.supp
# Runtime folders as a login session would have them: one per user, 0700.
mkdir -p /run/qv /run/qv-op /home/operator
chmod 0700 /run/qv /run/qv-op
chown 1000:1000 /run/qv-op /home/operator

pass() { echo "PASS $1: $2"; }
fail() { echo "FAIL $1: $2"; }
wanted() { [ -z "$ONLY" ] || echo " $ONLY " | grep -q " $1 "; }

# A fresh working folder for one check, from the host's template. The
# folders live in the guest's memory, not on the 9p share, whose every write
# is a round trip to the host; they are packed into stations.tar at the end.
STATIONS=/tmp/stations
station_dir() {
    rm -rf "$STATIONS/$1"
    mkdir -p "$STATIONS"
    cp -r "$OUT/template" "$STATIONS/$1"
    chmod -R a+rwX "$STATIONS/$1"
    echo "$STATIONS/$1"
}

# mp NAME WORKDIR ARGS...: runs the headless station as root; output in
# $OUT/NAME.out, exit status returned.
mp() {
    name=$1 dir=$2
    shift 2
    timeout 300 "$MP" --workdir "$dir" --headless "$@" > "$OUT/$name.out" 2>&1
}
mp_operator() {
    name=$1 dir=$2
    shift 2
    timeout 300 $OPERATOR env HOME=/home/operator XDG_RUNTIME_DIR=/run/qv-op \
        "$MP" --workdir "$dir" --headless "$@" > "$OUT/$name.out" 2>&1
}
has() { grep -q -- "$2" "$OUT/$1.out"; }
count() { grep -c -- "$2" "$OUT/$1.out"; }

# Centiseconds since boot.
now_cs() {
    read up _ < /proc/uptime
    echo "${up%.*}${up#*.}"
}
# poll SECONDS COMMAND...: COMMAND every 0.1 s until it succeeds; false once
# SECONDS have passed. Every wait of the stage is one of these: none asks
# udevd for a reply, which a busy guest may not give in time.
poll() {
    local limit=$(($(now_cs) + $1 * 100))
    shift
    until "$@"; do
        [ "$(now_cs)" -ge $limit ] && return 1
        sleep 0.1
    done
}

# Bridge N's USB device folder (serial QVB0000000N) and its disk node.
bridge_usb() {
    local s
    for s in /sys/bus/usb/devices/*/serial; do
        [ "$(cat "$s" 2>/dev/null)" = "QVB0000000$1" ] && echo "${s%/serial}" && return 0
    done
    return 1
}
bridge_disk() {
    local u b
    u=$(bridge_usb "$1") || return 1
    for b in "$u"/*:*/host*/target*/*/block/*; do
        [ -e "$b" ] && echo "/dev/${b##*/}" && return 0
    done
    return 1
}
# udevd has run the rules on a node: its database entry is written and the
# station rule gave it to the group.
udev_done() {
    [ -e "$1" ] || return 1
    [ -e "/run/udev/data/$2$(cat /sys/class/$3/${1#/dev/}/dev 2>/dev/null)" ] && [ "$(stat -c %g "$1")" = 990 ]
}
bridge_ready() {
    local d u g
    d=$(bridge_disk "$1") || return 1
    u=$(bridge_usb "$1") || return 1
    udev_done "$d" b block && udev_done "${d}1" b block || return 1
    for g in "$u"/*:*/host*/target*/*/scsi_generic/sg*; do
        udev_done "/dev/${g##*/}" c scsi_generic || return 1
    done
    [ "$(stat -c %g "$u/remove")" = 990 ]
}
# The bridges of the running server's station file: 1 .. $BRIDGES.
BRIDGES=3
bridges_ready() {
    local ready=0 b
    for b in $(seq $BRIDGES); do bridge_ready $b && ready=$((ready + 1)); done
    [ $ready -ge "$1" ]
}
bridges_present() {
    local present=0 b
    for b in $(seq $BRIDGES); do [ -b "$(bridge_disk $b)" ] && present=$((present + 1)); done
    echo $present
}
# Nodes udev still holds a database entry for, once their device is gone.
stale_udev_entries() {
    local f
    for f in /run/udev/data/b8:*; do
        [ -e "$f" ] || continue
        [ -e "/sys/dev/block/${f#/run/udev/data/b}" ] || return 0
    done
    return 1
}
udev_caught_up() { ! stale_udev_entries; }
qemu_disks() { grep -l "^QEMU" /sys/block/sd*/device/vendor 2>/dev/null | wc -l; }

# Starts the emulated bridges of a station file and mounts their volumes
# for the station group, as a desktop would for its user.
SRV_PID=
start_bridges() {
    stop_bridges
    BRIDGES=$(grep -c '^\[Bridge' "$1")
    $SRV --station "$1" --disk-dir /tmp/disks $3 >> $OUT/bridges.log 2>&1 &
    SRV_PID=$!
    wait_bridges "$2"
}
wait_bridges() {
    poll 90 bridges_ready "$1" || echo "VM: only $(bridges_present) bridges ready after 90 s"
    mount_volumes
}
mount_volumes() {
    for b in $(seq $BRIDGES); do
        d=$(bridge_disk $b)
        [ -b "$d" ] || continue
        grep -q "^${d}1 " /proc/mounts && continue
        mkdir -p /media/qv$b
        mount -t vfat -o uid=1000,gid=990,umask=0002 "${d}1" /media/qv$b
    done
}
unmount_volumes() {
    for b in $(seq $BRIDGES); do umount -l /media/qv$b 2>/dev/null; done
}
# How many bridges' setting sectors the bridge model holds erased.
flash_lines() { [ "$(grep -c " flash " $OUT/bridges.log)" -ge "$1" ]; }
flash_erased() {
    local before
    before=$(grep -c " flash " $OUT/bridges.log)
    kill -USR1 "$SRV_PID"
    poll 10 flash_lines $((before + 3))
    tail -n 3 $OUT/bridges.log | grep -c "flash erased"
}
no_bridges() { [ "$(bridges_present)" -eq 0 ] && udev_caught_up; }
stop_bridges() {
    unmount_volumes
    if [ -n "$SRV_PID" ]; then
        kill "$SRV_PID" 2>/dev/null
        wait "$SRV_PID" 2>/dev/null
        SRV_PID=
        poll 30 no_bridges || echo "VM: bridges still present 30 s after their server ended"
    fi
}

mkdir -p /tmp/disks
# Partitioned like a real disk: the QC test asks for the partition table.
for n in $(seq 8); do
    truncate -s 64M /tmp/disks/bridge$n.img
    dd if=$OUT/mbr-64m.bin of=/tmp/disks/bridge$n.img conv=notrunc status=none
    mkfs.fat -F 32 -n QCSATA --offset 2048 /tmp/disks/bridge$n.img 64512 > /dev/null
done
start_bridges /qv/station-vm.ini 3

# 1. Slots, statuses, qemu's disks refused; LocatePort map holds across a
# restart.
if wanted scan; then
    W=$(station_dir scan)
    mp scan "$W" scan
    s=$?
    if [ $s -eq 0 ] && has scan "^MASK 7$" && [ "$(count scan '^STATUS [123] (1) USB3.0$')" -eq 2 ] &&
        [ "$(count scan '^STATUS [123] (1) USB2.0$')" -eq 1 ] && ! has scan "^STATUS [4-8] (" &&
        has scan "^CHIPCODE D106"; then
        pass scan "three bridges in slots 1-3, qemu disks refused"
    else
        fail scan "status $s: $(tr '\n' '|' < $OUT/scan.out | cut -c1-300)"
    fi
    sed -i 's/LocatePort=0/LocatePort=1/' "$W/Other.ini"
    mp scan-locate "$W" scan
    grep -a "DHUB\|Port0" "$W/Other.ini" | tr -d '\r' > /tmp/map1
    mp scan-locate2 "$W" scan
    grep -a "DHUB\|Port0" "$W/Other.ini" | tr -d '\r' > /tmp/map2
    grep "^STATUS" "$OUT/scan-locate.out" > /tmp/st1
    grep "^STATUS" "$OUT/scan-locate2.out" > /tmp/st2
    if grep -q "^DHUB01=." /tmp/map1 && grep -q "^Port03=" /tmp/map1 && cmp -s /tmp/map1 /tmp/map2 &&
        cmp -s /tmp/st1 /tmp/st2 && [ "$(wc -l < /tmp/st1)" -ge 3 ]; then
        pass locate-port "[DevicePool] written and kept: $(grep -c . /tmp/map1) keys"
    else
        fail locate-port "map: $(tr '\n' ' ' < /tmp/map1) / $(tr '\n' ' ' < /tmp/map2)"
    fi
fi

# 2. MP run with firmware on every bridge; a later scan reads it back.
if wanted mp; then
    W=$(station_dir mp)
    mp mp "$W" run --modes MP
    s=$?
    mp mp-scan "$W" scan
    if [ $s -eq 0 ] && [ "$(count mp '^CAPTION [123] PASS$')" -eq 3 ] &&
        grep -q "$(printf '^CHIPINFO\t1D6B\t0250\t')" "$OUT/mp-scan.out" &&
        grep -q "$(printf '\t0812$')" "$OUT/mp-scan.out"; then
        pass mp "3 bridges PASS, firmware 0812 read back"
    else
        fail mp "status $s: $(grep -E 'CAPTION|CHIPINFO|BOX|MSG 1' $OUT/mp.out $OUT/mp-scan.out | tr '\n' '|' | cut -c1-400)"
    fi
fi

# 3. QC on FAT32 with speeds; test.temp gone afterwards. The same run shows
# the link rule on the real kernel: with CheckUsbLink=1 the USB2.0 bridge on
# a vhci high-speed port (its SuperSpeed twin is there) fails before QC,
# while the two on SuperSpeed ports are measured and pass.
if wanted qc; then
    W=$(station_dir qc)
    sed -i 's/^\[Control\]\r$/[Control]\r\nCheckUsbLink=1\r/' "$W/Other.ini"
    mp qc "$W" run --modes SATA
    s=$?
    left=$(ls /media/qv*/test.temp 2>/dev/null | wc -l)
    reads=$(count qc "Read for [0-9.]* MB / Sec")
    writes=$(count qc "Write for [0-9.]* MB / Sec")
    if [ "$(count qc '^CAPTION [123] PASS$')" -eq 2 ] && [ "$reads" -eq 2 ] &&
        [ "$writes" -eq 2 ] && [ "$left" -eq 0 ]; then
        pass qc "$(grep -o 'Read for [0-9.]* MB / Sec' $OUT/qc.out | head -1), test.temp removed"
    else
        fail qc "status $s reads $reads writes $writes left $left: $(grep -E 'CAPTION|MSG 1' $OUT/qc.out | tr '\n' '|' | cut -c1-300)"
    fi
    if [ $s -eq 3 ] && [ "$(count qc '^STATUS [123] Fail: USB2.0 Link On USB3.0 Port$')" -eq 1 ] &&
        [ "$(count qc '^MSG 1 Connection : USB2.0 on a USB3.0 port')" -eq 1 ]; then
        pass link "USB2.0 link on a port with a SuperSpeed twin FAIL before QC, SuperSpeed links PASS"
    else
        fail link "status $s: $(grep -E 'CAPTION|STATUS [123] F|MSG 1' $OUT/qc.out | tr '\n' '|' | cut -c1-300)"
    fi
fi

# 8. The QC measurement against fio on the same emulated device.
if wanted fio; then
    d=$(bridge_disk 1)
    ours_read=$(grep -o 'Read for [0-9.]* MB' "$OUT/qc.out" 2>/dev/null | head -1 | grep -o '[0-9.]*')
    ours_write=$(grep -o 'Write for [0-9.]* MB' "$OUT/qc.out" 2>/dev/null | head -1 | grep -o '[0-9.]*')
    fio_read=$(fio --name=r --filename="$d" --rw=read --bs=1M --size=16M --direct=1 \
        --output-format=terse --terse-version=3 2>/dev/null | cut -d';' -f7)
    fio_write=$(fio --name=w --filename=/media/qv1/fio.tmp --rw=write --bs=1M --size=4M --overwrite=1 \
        --direct=1 --output-format=terse --terse-version=3 2>/dev/null | cut -d';' -f48)
    rm -f /media/qv1/fio.tmp
    # terse: KiB/s of 1024 bytes; ours: MB/s of 10^6 bytes.
    ratio=$(awk -v o="$ours_read" -v f="$fio_read" -v ow="$ours_write" -v fw="$fio_write" \
        'BEGIN { if (f > 0 && fw > 0 && o > 0 && ow > 0)
                     printf "read %.2f MB/s vs fio %.2f (ratio %.2f), write %.2f vs %.2f (ratio %.2f)",
                            o, f*1.024/1000, o/(f*1.024/1000), ow, fw*1.024/1000, ow/(fw*1.024/1000) }')
    # A measurement far from fio's on the same device is a fault of ours.
    sane=$(awk -v o="$ours_read" -v f="$fio_read" -v ow="$ours_write" -v fw="$fio_write" \
        'BEGIN { r = o/(f*1.024/1000); w = ow/(fw*1.024/1000);
                 print (f > 0 && fw > 0 && r > 0.1 && r < 10 && w > 0.1 && w < 10) ? 1 : 0 }')
    if [ -n "$ratio" ] && [ "$sane" = 1 ]; then pass fio "$ratio"; else fail fio "ours $ours_read/$ours_write fio KiB/s $fio_read/$fio_write $ratio"; fi
fi

# 4. A bridge unplugged in the middle of its update fails with its reason.
# The count takes in the requests of the one scan before START.
if wanted unplug; then
    sed 's/^\[Bridge2\]$/[Bridge2]\nFaults=unplug-after=24/' /qv/station-vm.ini > /tmp/unplug.ini
    start_bridges /tmp/unplug.ini 3
    W=$(station_dir unplug)
    mp unplug "$W" run --modes MP
    s=$?
    passed=$(count unplug '^CAPTION [123] PASS$')
    failed=$(count unplug '^CAPTION [123] FAIL$')
    if [ $s -eq 3 ] && [ "$passed" -eq 2 ] && [ "$failed" -eq 1 ] &&
        has unplug "^STATUS [123] Fail: Chip Disconnect$"; then
        pass unplug "one slot FAIL (Chip Disconnect), two PASS"
    else
        fail unplug "status $s pass $passed fail $failed: $(grep -E 'CAPTION|STATUS|MSG 1' $OUT/unplug.out | tr '\n' '|' | cut -c1-400)"
    fi
    start_bridges /qv/station-vm.ini 3
fi

disconnects() { dmesg | grep -c 'USB disconnect'; }
dropped_at_least() { [ "$(disconnects)" -ge "$1" ]; }

# 5./6. Maintenance commands, as root and as a station-group operator.
maintenance() {
    who=$1 run=$2
    W=$(station_dir maint-$who)
    $run m-$who-mp "$W" run --modes MP
    $run m-$who-erase "$W" erase-all
    e=$?
    $run m-$who-scan "$W" scan
    erased=$(flash_erased)
    if [ $e -eq 0 ] && [ "$erased" -eq 3 ] && has m-$who-scan "$(printf '^CHIPINFO\tBLANK')" &&
        [ "$(count m-$who-mp '^CAPTION [123] PASS$')" -eq 3 ]; then
        pass "erase-all-$who" "every flash erased, chips BLANK"
    else
        fail "erase-all-$who" "status $e, $erased of 3 flashes erased: $(grep -E 'CAPTION|CHIPINFO|MSG 1' $OUT/m-$who-mp.out $OUT/m-$who-erase.out | tr '\n' '|' | cut -c1-300)"
    fi
    gone_before=$(disconnects)
    QV250_DEBUG=1 $run m-$who-relink "$W" relink-all
    r=$?
    poll 30 dropped_at_least $((gone_before + 3))
    wait_bridges 3
    $run m-$who-rescan "$W" scan
    dropped=$(($(disconnects) - gone_before))
    if [ $r -eq 0 ] && [ $dropped -ge 3 ] && has m-$who-rescan "^MASK 7$"; then
        pass "relink-all-$who" "$dropped bridges dropped off the bus and came back"
    else
        fail "relink-all-$who" "status $r, $dropped dropped: $(tr '\n' '|' < $OUT/m-$who-relink.out | cut -c1-300)"
    fi
    QV250_DEBUG=1 $run m-$who-remove "$W" safe-removal-all
    x=$?
    poll 30 no_bridges
    left=$(bridges_present)
    qemu_left=$(qemu_disks)
    if [ $x -eq 0 ] && [ $left -eq 0 ] && [ "$qemu_left" -eq 4 ]; then
        pass "safe-removal-all-$who" "every bridge removed, qemu disks kept"
    else
        fail "safe-removal-all-$who" "status $x, $left bridges left, $qemu_left qemu disks: $(tr '\n' '|' < $OUT/m-$who-remove.out | cut -c1-300)"
    fi
    start_bridges /qv/station-vm.ini 3
}
if wanted maintenance; then maintenance root mp; fi
if wanted operator; then
    W=$(station_dir operator)
    mp_operator operator "$W" run --modes MP,SATA
    s=$?
    if [ $s -eq 0 ] && [ "$(count operator '^CAPTION [123] PASS$')" -eq 3 ]; then
        pass operator-run "MP and QC as uid 1000 in group qv250"
    else
        fail operator-run "status $s: $(grep -E 'CAPTION|BOX|MSG 1' $OUT/operator.out | tr '\n' '|' | cut -c1-300)"
    fi
    maintenance operator mp_operator
fi

# The operator outside the station group: the scan names every bridge's
# node it may not open, once, with the fix, and exits 5.
bridge_sg() {
    local u g
    u=$(bridge_usb "$1") || return 1
    for g in "$u"/*:*/host*/target*/*/scsi_generic/sg*; do
        [ -e "$g" ] && echo "/dev/${g##*/}" && return 0
    done
    return 1
}
if wanted denied; then
    W=$(station_dir denied)
    timeout 300 /usr/bin/setpriv --reuid=1000 --regid=1000 --clear-groups --inh-caps=-all \
        env HOME=/home/operator XDG_RUNTIME_DIR=/run/qv-op \
        "$MP" --workdir "$W" --headless scan > "$OUT/denied.out" 2>&1
    s=$?
    line=$(grep "^MSG 1 Cannot open " "$OUT/denied.out")
    named=0
    for b in 1 2 3; do
        sg=$(bridge_sg $b) && echo "$line" | grep -q "$sg[,:]" && named=$((named + 1))
    done
    if [ $s -eq 5 ] && [ "$(count denied '^MSG 1 Cannot open ')" -eq 1 ] && [ $named -eq 3 ] &&
        echo "$line" | grep -q "permission denied.*group qv250.*docs/linux-setup.md" &&
        has denied "^MASK 0$"; then
        pass denied "exit 5, one line names the 3 bridges' nodes: $(echo "$line" | cut -c7-120)..."
    else
        fail denied "status $s, $named of 3 nodes named: $(grep -E 'MSG|MASK' $OUT/denied.out | tr '\n' '|' | cut -c1-300)"
    fi
fi

# 7. A whole run in the window, offscreen: scan, eight slots, START with the
# stored mode boxes (MP and SATA), the page pictured before and after.
if wanted window; then
    W=$(station_dir window)
    sed -i 's/^SATA=0/SATA=1/' "$W/Other.ini"
    mkdir -p "$OUT/window-pictures"
    QT_QPA_PLATFORM=offscreen QV250_SCREENSHOT_DIR="$OUT/window-pictures" \
        timeout 300 "$MP" --workdir "$W" > "$OUT/window.out" 2>&1
    s=$?
    rows=$(cat "$W"/Log/*.log 2>/dev/null | tr -d '\r' | grep -c "$(printf '\tPASS\t')")
    if [ $s -eq 0 ] && [ "$rows" -eq 3 ] && [ -s "$OUT/window-pictures/execution-page-after-run.png" ]; then
        pass window "3 PASS rows from the window's run, picture in window-pictures/"
    else
        fail window "status $s, $rows PASS rows: $(tr '\n' '|' < $OUT/window.out | cut -c1-300)"
    fi
fi

QDISK2=/dev/disk/by-id/usb-QEMU_QEMU_HARDDISK_1-0000:00:04.0-2.1-0:0
qdisk2_gone() { [ ! -e $QDISK2 ]; }
qdisk2_back() { [ -e $QDISK2 ]; }

# Hot-plug of qemu's own disk through QMP, seen by the kernel and by a scan.
if wanted hotplug; then
    W=$(station_dir hotplug)
    # udevd removes and makes the by-id link: it is there once udevd is done.
    echo "VMREQ del qdisk2"
    poll 30 qdisk2_gone && gone=1 || gone=0
    mp hotplug "$W" scan
    echo "VMREQ add qdisk2"
    poll 30 qdisk2_back && back=1 || back=0
    if [ "$gone" -eq 1 ] && [ "$back" -eq 1 ] && has hotplug "^MASK 7$"; then
        pass hotplug "qemu disk removed and added through QMP, bridges unaffected"
    else
        fail hotplug "gone $gone back $back: $(tr '\n' '|' < $OUT/hotplug.out | cut -c1-200)"
    fi
fi

# Import through the usbip tool: OP_REQ_DEVLIST and OP_REQ_IMPORT over
# loopback TCP (the guest has no network card; lo is enough). The tool takes
# the first free SuperSpeed port, whose high-speed twin is the same
# connector: bridge 2 moves to port 3 so that bridge 3 gets a slot of its own.
if wanted import; then
    sed 's/^Port=2$/Port=3/' /qv/station-vm.ini > /tmp/import.ini
    start_bridges /tmp/import.ini 2 "--listen 3240 --import 3"
    /usr/sbin/usbip list -r 127.0.0.1 > $OUT/import-list.out 2>&1
    /usr/sbin/usbip attach -r 127.0.0.1 -b 1-3 > $OUT/import-attach.out 2>&1
    a=$?
    wait_bridges 3
    W=$(station_dir import)
    mp import "$W" run --modes MP
    s=$?
    if grep -q "1-3:" $OUT/import-list.out && [ $a -eq 0 ] && [ $s -eq 0 ] &&
        has import "^MASK 7$" && [ "$(count import '^CAPTION [123] PASS$')" -eq 3 ]; then
        pass import "bridge 3 listed and imported by usbip attach, MP run PASS on all three"
    else
        fail import "attach $a run $s: $(cat $OUT/import-list.out $OUT/import-attach.out | tr '\n' '|' | cut -c1-300)"
    fi
fi

# The SuperSpeed and high-speed sides of one vhci port are one connector:
# a bridge imported onto the twin of bridge 2's port shares its slot.
if wanted twin; then
    start_bridges /qv/station-vm.ini 2 "--listen 3240 --import 3"
    /usr/sbin/usbip attach -r 127.0.0.1 -b 1-3 > $OUT/twin-attach.out 2>&1
    wait_bridges 3
    W=$(station_dir twin)
    mp twin "$W" scan
    if has twin "^MASK 3$" && has twin "^STATUS [12] (2) USB"; then
        pass twin "two bridges on one connector share a slot: $(grep '(2)' $OUT/twin.out)"
    else
        fail twin "$(grep -E 'MASK|STATUS' $OUT/twin.out | tr '\n' '|')"
    fi
fi

# The speed rule on the real kernel: a bridge linked at full speed (the
# kernel's speed 12) whose emulated disk answers far faster than such a link
# carries (1.216 MB/s). The QC measures it and fails the slot with its own
# reason and code instead of passing it on a measurement no disk gave. The
# disk takes 1 MiB a command, as on the SuperSpeed side, so that a busy host
# still reads well above the ceiling; one that cannot says so and skips.
if wanted beyond; then
    start_bridges /qv/station-vm-fs.ini 1
    d=$(bridge_disk 1)
    echo 2048 > "/sys/block/${d#/dev/}/device/max_sectors"
    W=$(station_dir beyond)
    mp beyond "$W" run --modes SATA
    s=$?
    speed=$(cat "$(bridge_usb 1)/speed" 2>/dev/null)
    read=$(grep -o 'QCSATA : Read for [0-9.]* MB / Sec' $OUT/beyond.out | head -1 | awk '{ print $5 }')
    if [ $s -eq 3 ] && [ "$speed" = 12 ] && has beyond '^STATUS 1 Fail: Speed Beyond Link$' &&
        has beyond 'Read for [0-9.]* MB / Sec is more than a USB1.1 link carries (1.22 MB / Sec)'; then
        pass beyond "full-speed link (speed $speed): read $read MB/s, more than the link carries: Fail: Speed Beyond Link"
    elif [ "$speed" = 12 ] && [ -n "$read" ] && awk -v r="$read" 'BEGIN { exit !(r <= 1.216) }'; then
        echo "SKIP beyond: the emulated disk read $read MB/s, not above the full-speed ceiling on this host"
    else
        fail beyond "status $s speed $speed read $read: $(grep -E 'CAPTION|STATUS 1|MSG 1' $OUT/beyond.out | tr '\n' '|' | cut -c1-300)"
    fi
fi

# Scans and runs that scale: eight bridges against one, on the same kernel.
# Last, so that no check after it needs the three bridges back.
# The scan's time is the station's own, from its first look at a disk
# interface (a debug trace, unbuffered) to the chip information that ends
# the scan; the run's is the whole command.
stamped() {
    while IFS= read -r line; do
        read up _ < /proc/uptime
        echo "${up%.*}${up#*.} $line"
    done
}
mp_stamped() {
    name=$1 dir=$2
    shift 2
    QV250_DEBUG=1 timeout 300 "$MP" --workdir "$dir" --headless "$@" 2>&1 | stamped > "$OUT/$name.out"
}
scan_cs() {
    awk '/ERROR_INSUFFICIENT_BUFFER/ && !first { first = $1 }
         / CHIPINFO\t/ { t = $1 - first; exit } END { print t + 0 }' "$OUT/$1.out"
}
timed_run() {
    local began
    began=$(now_cs)
    mp_stamped "$@" run --modes MP
    echo $(($(now_cs) - began))
}
# bench_scale N: SCAN, a scan's centiseconds, and RUN, an MP run's, on N bridges.
bench_scale() {
    start_bridges /qv/station-vm$1.ini $1
    W=$(station_dir scale$1)
    # The median of five scans: one scan's few tenths of a second vary
    # with whatever else the host runs.
    local k times=
    for k in 1 2 3 4 5; do
        mp_stamped scale-scan$1-$k "$W" scan
        times="$times $(scan_cs scale-scan$1-$k)"
    done
    cp "$OUT/scale-scan$1-1.out" "$OUT/scale-scan$1.out"
    SCAN=$(echo $times | tr ' ' '\n' | sort -n | sed -n 3p)
    RUN=$(timed_run scale-run$1 "$W")
}
# The bench takes about 80 s on two idle cores and 200 s or more on two
# busy ones: with less than 400 s left of the stage's budget it is left out
# and says so, not counted either way.
BUDGET=$(cat /vmwork/budget 2>/dev/null || echo 900)
read up _ < /proc/uptime
left=$((BUDGET - ${up%.*}))
if wanted scale && [ $left -lt 400 ]; then
    echo "SKIP scale: ${left} s of the stage's budget left, the bench wants 400"
elif wanted scale; then
    bench_scale 1
    scan1=$SCAN run1=$RUN
    bench_scale 8
    scan8=$SCAN run8=$RUN
    ratios=$(awk -v s1="$scan1" -v s8="$scan8" -v r1="$run1" -v r8="$run8" 'BEGIN {
        if (s1 > 0 && r1 > 0)
            printf "scan 8/1 %.2f (median %.2f s / %.2f s, aim 1.5), run 8/1 %.2f (%.2f s / %.2f s, aim 1.2)",
                   s8 / s1, s8 / 100, s1 / 100, r8 / r1, r8 / 100, r1 / 100 }')
    if grep -q " MASK 1$" $OUT/scale-scan1.out && grep -q " MASK FF$" $OUT/scale-scan8.out &&
        [ "$(count scale-run1 ' CAPTION 1 PASS$')" -eq 1 ] &&
        [ "$(count scale-run8 ' CAPTION [1-8] PASS$')" -eq 8 ] && [ -n "$ratios" ]; then
        echo "BENCH scale: $ratios"
        pass scale "1 and 8 bridges scanned and run: $ratios"
    else
        fail scale "$ratios: $(grep -hE 'MASK|CAPTION' $OUT/scale-*.out | tr '\n' '|' | cut -c1-300)"
    fi
fi

stop_bridges
# One file over 9p: many small ones would take a round trip each.
tar -cf "$OUT/stations.tar" -C "$STATIONS" . 2>/dev/null
dmesg > $OUT/dmesg.txt
