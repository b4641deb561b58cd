#!/bin/sh
B=$(cat /build-path)
MP=$B/src/qv250-mp
SRV=$B/tests/vm/qv-usbip-bridges
mkdir -p /tmp/disks
for n in 1 2 3; do mkfs.fat -F 32 -n QCSATA -C /tmp/disks/bridge$n.img 65536 >/dev/null; done
$SRV --station /qv/station-vm.ini --disk-dir /tmp/disks > /tmp/srv.log 2>&1 &
sleep 3; udevadm settle
cat /tmp/srv.log
cat /sys/devices/platform/vhci_hcd.0/status | grep -v " 004 "
dmesg | tail -30
ls -l /dev/disk/by-id/
ls -l /dev/sg*
mkdir -p /vmwork/scan
$MP --workdir /vmwork/scan --headless scan
echo "PASS smoke"
