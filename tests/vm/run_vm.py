#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Boots the station's test VM and reports the checks the guest runs.

The guest is Debian's kernel with a busybox initramfs; the host's /usr and
the build folder come in read-only over 9p, a work folder read-write. There
is no network. qemu's own USB disks sit on an xHCI controller (two hubs and
a root port) and on EHCI; the guest asks for hot-plug by printing
"VMREQ <verb> <disk>" on the console, answered here through QMP.

Exit status: 0 when every check printed PASS and none FAIL.
"""
import argparse
import json
import re
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

# Loaded before /usr is mounted; the rest comes from the host's /usr.
EARLY_MODULES = ["virtio_pci", "9pnet_virtio", "9p"]

# qemu's own USB disks: id, bus, port, image kind.
QEMU_DISKS = [
    ("qdisk1", "xhci.0", "1.1", "fat32"),
    ("qdisk2", "xhci.0", "2.1", "fat32"),
    ("qdisk3", "xhci.0", "3", "ext4"),
    ("qdisk4", "ehci.0", "1", "fat32"),
]


def newest_kernel_release():
    """The newest Debian kernel in /boot that has its modules installed."""
    releases = []
    for name in os.listdir("/boot"):
        if name.startswith("vmlinuz-"):
            release = name[len("vmlinuz-"):]
            if os.path.isdir(f"/lib/modules/{release}/kernel"):
                releases.append(release)
    key = lambda r: [int(p) if p.isdigit() else p for p in re.split(r"[.-]", r)]
    return max(releases, key=key) if releases else None


def log(text):
    print(f"vm: {text}", flush=True)


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, **kw)


def early_module_files(release):
    out = subprocess.run(["modprobe", "-a", "-S", release, "--show-depends"] + EARLY_MODULES,
                         check=True, capture_output=True, text=True).stdout
    files = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0] == "insmod" and parts[1] not in files:
            files.append(parts[1])
    return files


def make_initramfs(tmp, source, build, release):
    root = os.path.join(tmp, "root")
    for d in ["bin", "early", "qv", "etc", "usr"]:
        os.makedirs(os.path.join(root, d))
    shutil.copy("/bin/busybox", os.path.join(root, "bin/busybox"))
    for link, target in [("lib", "usr/lib"), ("lib64", "usr/lib64"), ("sbin", "bin")]:
        os.symlink(target, os.path.join(root, link))
    names = []
    for path in early_module_files(release):
        name = os.path.basename(path)
        shutil.copy(path, os.path.join(root, "early", name))
        names.append(name)
    with open(os.path.join(root, "early-modules"), "w") as f:
        f.write("\n".join(names) + "\n")
    with open(os.path.join(root, "build-path"), "w") as f:
        f.write(build + "\n")
    here = os.path.join(source, "tests", "vm", "guest")
    shutil.copy(os.path.join(here, "init"), os.path.join(root, "init"))
    os.chmod(os.path.join(root, "init"), 0o755)
    for name in os.listdir(here):
        if name != "init":
            shutil.copy(os.path.join(here, name), os.path.join(root, "qv", name))
    shutil.copy(os.path.join(source, "udev", "70-qv250-station.rules"), os.path.join(root, "qv"))
    etc = os.path.join(root, "etc")
    with open(os.path.join(etc, "passwd"), "w") as f:
        f.write("root:x:0:0:root:/root:/bin/sh\n"
                "operator:x:1000:1000:station operator:/home/operator:/bin/sh\n")
    with open(os.path.join(etc, "group"), "w") as f:
        f.write("root:x:0:\ndisk:x:6:\ntty:x:5:\nkmem:x:15:\ndialout:x:20:\n"
                "cdrom:x:24:\ntape:x:26:\naudio:x:29:\nvideo:x:44:\nplugdev:x:46:\n"
                "kvm:x:100:\nrender:x:101:\ninput:x:102:\nsgx:x:103:\n"
                "operator:x:1000:\nqv250:x:990:operator\n")
    if os.path.isdir("/etc/fonts"):
        shutil.copytree("/etc/fonts", os.path.join(etc, "fonts"), symlinks=True)
    with open(os.path.join(etc, "nsswitch.conf"), "w") as f:
        f.write("passwd: files\ngroup: files\n")
    image = os.path.join(tmp, "initrd.cpio")
    files = subprocess.run(["find", "."], cwd=root, check=True, capture_output=True).stdout
    with open(image, "wb") as out:
        subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=files,
                       stdout=out, check=True)
    return image


def crlf(text):
    return text.replace("\n", "\r\n")


def firmware_image():
    """A 4096-byte firmware with version 0812 and a valid tail checksum."""
    fw = bytearray((i * 7 + 3) & 0xFF for i in range(4096))
    fw[0xFF9:0x1000] = bytes([0x08, 0x12, 0, 0x01, 0x02, 0x07, 0x10])
    fw[0xFFB] = (fw[0xFFC] + fw[0xFFD] + fw[0xFFE] + fw[0xFFF]) & 0xFF
    return bytes(fw)


def write_mbr(path, total_sectors, first=2048):
    """One FAT32 (LBA) partition from `first` to the end of the disk."""
    mbr = bytearray(512)
    entry = bytearray(16)
    entry[1:4] = b"\xfe\xff\xff"
    entry[4] = 0x0C
    entry[5:8] = b"\xfe\xff\xff"
    entry[8:12] = first.to_bytes(4, "little")
    entry[12:16] = (total_sectors - first).to_bytes(4, "little")
    mbr[446:462] = entry
    mbr[510:512] = b"\x55\xaa"
    with open(path, "wb") as f:
        f.write(mbr)


def make_station_template(work):
    """The working folder every check starts from: a profile that writes the
    setting block and the firmware, verified, and a QC profile for QCSATA."""
    root = os.path.join(work, "template")
    for d in ["Profile", "QC Profile", "FW"]:
        os.makedirs(os.path.join(root, d))
    with open(os.path.join(root, "FW", "250ExFW_vm.bin"), "wb") as f:
        f.write(firmware_image())
    files = {
        "Other.ini": "[Control]\nInterface=0\nLocatePort=0\n[LastUsed]\nUserProfile=Chip\n"
                     "QCProfile=Q\n[GUI]\nMP=1\nSATA=0\n",
        "Profile/Chip.ini": "[Setting]\nVID=1D6B\nPID=0250\nReversion=1.00\nManu=QVVM\n"
                            "Product=VMBridge\nProduct_String=VM\nFW_path=/FW/250ExFW_vm.bin\n"
                            "[GUI]\nLocal_FW=1\nSetup=1\nSN=3\nSPIsize=2\nLogFile=0\n"
                            "USB_Type=1\nLog_Format=2\nDriver_Power=0\nChipOperation=1\n"
                            "VerifyChip=1\nVerifyChip_VID=1\nVerifyChip_PID=1\n"
                            "VerifyChip_SN=1\nVerifyChip_SET=1\nVerifyChip_FW=1\n"
                            "SN_RANGE=100\nBarcode_String_Check=0099\n",
        # Writes of 4 MiB: every MiB costs the emulated bridge's CPU time, and
        # three passes are written. The read keeps 16 MiB, which its fixed
        # costs would otherwise weigh down against fio's.
        "QC Profile/Q.ini": "[QC_SETTING]\nSATA_LABEL=QCSATA\nSATA_Read_Min=1\n"
                            "SATA_Read_Size=16\nSATA_Write_Min=1\nSATA_Write_Size=4\n",
    }
    for name, text in files.items():
        with open(os.path.join(root, name), "w", newline="") as f:
            f.write(crlf(text))
    subprocess.run(["chmod", "-R", "a+rwX", root], check=True)


def make_disks(tmp):
    paths = {}
    for disk_id, _, _, kind in QEMU_DISKS:
        path = os.path.join(tmp, disk_id + ".img")
        with open(path, "wb") as f:
            f.truncate(64 * 1024 * 1024)
        if kind == "fat32":
            run(["mkfs.fat", "-F", "32", "-n", "QCSATA", path])
        else:
            run(["mkfs.ext4", "-q", "-F", "-L", "QCEXT", path])
        paths[disk_id] = path
    return paths


class Qmp:
    def __init__(self, path, deadline):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.1)
        self.buf = b""
        self._read()  # greeting
        self.command("qmp_capabilities")

    def _read(self):
        while b"\n" not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise OSError("QMP closed")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return json.loads(line)

    def command(self, name, **args):
        self.sock.sendall(json.dumps({"execute": name, "arguments": args}).encode() + b"\n")
        while True:
            reply = self._read()
            if "return" in reply or "error" in reply:
                return reply


def disk_device_args(disk_id, bus, port):
    return {"driver": "usb-storage", "id": disk_id, "drive": disk_id + "-node", "bus": bus,
            "port": port, "removable": True}


def accel_choice():
    wanted = os.environ.get("QV_VM_ACCEL", "tcg")
    return wanted if wanted in ("kvm", "tcg") else "tcg"


def guest_cpus():
    """As many vCPUs as the host gives this process, up to 4: more than the
    host's cores only makes TCG's threads take turns."""
    try:
        available = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        available = os.cpu_count() or 1
    return max(1, min(4, available))


def main():
    ap = argparse.ArgumentParser(description="Run the station checks in a VM.")
    ap.add_argument("--source", required=True, help="the source tree")
    ap.add_argument("--build", required=True, help="the build folder (shared read-only)")
    ap.add_argument("--work", help="work folder (kept); default: a fresh temporary one")
    ap.add_argument("--timeout", type=int, default=1200, help="seconds for the whole run")
    ap.add_argument("--kernel-release", default=None,
                    help="kernel in /boot to boot (default: the newest with modules)")
    ap.add_argument("--only", default="", help="space-separated check names to run")
    opts = ap.parse_args()

    qemu = shutil.which("qemu-system-x86_64")
    opts.kernel_release = opts.kernel_release or newest_kernel_release() or "none"
    kernel = f"/boot/vmlinuz-{opts.kernel_release}"
    if qemu is None or not os.path.exists(kernel):
        print(f"FAIL vm: needs qemu-system-x86_64 and {kernel}", flush=True)
        return 1
    build = os.path.realpath(opts.build)
    source = os.path.realpath(opts.source)
    tmp = tempfile.mkdtemp(prefix="qv-vm-")
    work = opts.work or os.path.join(tmp, "work")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chmod(work, 0o777)
    with open(os.path.join(work, "only"), "w") as f:
        f.write(opts.only + "\n")
    make_station_template(work)
    write_mbr(os.path.join(work, "mbr-64m.bin"), 64 * 2048)
    start = time.time()
    deadline = start + opts.timeout
    try:
        initrd = make_initramfs(tmp, source, build, opts.kernel_release)
        disks = make_disks(tmp)
        qmp_path = os.path.join(tmp, "qmp.sock")
        cmd = [qemu, "-machine", "q35", "-accel", accel_choice(), "-cpu", "max",
               "-smp", str(guest_cpus()), "-m", "2048", "-kernel", kernel, "-initrd", initrd,
               "-append", "console=ttyS0 rdinit=/init quiet loglevel=4 panic=-1",
               "-nodefaults", "-nographic", "-no-reboot", "-nic", "none", "-monitor", "none",
               "-serial", "stdio", "-qmp", f"unix:{qmp_path},server=on,wait=off",
               "-virtfs", "local,path=/usr,mount_tag=hostusr,security_model=none,readonly=on",
               "-virtfs", f"local,path={build},mount_tag=build,security_model=none,readonly=on",
               "-virtfs", f"local,path={work},mount_tag=work,security_model=none",
               "-device", "qemu-xhci,id=xhci,p2=8,p3=8",
               "-device", "usb-hub,bus=xhci.0,port=1,id=hub1",
               "-device", "usb-hub,bus=xhci.0,port=2,id=hub2",
               "-device", "usb-ehci,id=ehci"]
        for disk_id, bus, port, _ in QEMU_DISKS:
            cmd += ["-blockdev",
                    f"driver=raw,node-name={disk_id}-node,file.driver=file,"
                    f"file.filename={disks[disk_id]}",
                    "-device", f"usb-storage,id={disk_id},drive={disk_id}-node,bus={bus},"
                    f"port={port},removable=on"]
        # The seconds the guest has from its boot on, for checks that are
        # left out rather than let the whole stage run out of time.
        with open(os.path.join(work, "budget"), "w") as f:
            f.write(f"{int(deadline - time.time())}\n")
        log(f"starting qemu ({accel_choice()}, {guest_cpus()} vCPUs), kernel {opts.kernel_release}")
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        # A guest that stops printing must not outlive the budget.
        watchdog = threading.Timer(max(1.0, deadline - time.time()), proc.kill)
        watchdog.start()
        qmp = None
        results = []
        benches = []
        finished = False
        console = open(os.path.join(work, "console.log"), "wb")
        for raw in proc.stdout:
            console.write(raw)
            console.flush()
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if line.startswith("VMREQ "):
                if qmp is None:
                    qmp = Qmp(qmp_path, deadline)
                _, verb, disk_id = line.split()[:3]
                plugged = next(d for d in QEMU_DISKS if d[0] == disk_id)
                if verb == "del":
                    reply = qmp.command("device_del", id=disk_id)
                else:
                    reply = qmp.command("device_add", **disk_device_args(*plugged[:3]))
                log(f"{verb} {disk_id}: {'ok' if 'return' in reply else reply}")
                continue
            print(f"[{time.time() - start:5.0f}s] {line}", flush=True)
            if line.startswith("VM: checks done"):
                finished = True
            if line.startswith("PASS ") or line.startswith("FAIL "):
                results.append(line)
            if line.startswith("BENCH ") or line.startswith("SKIP "):
                benches.append(line)
            if time.time() > deadline:
                print("FAIL vm: timed out", flush=True)
                results.append("FAIL timeout")
                proc.kill()
                break
        proc.wait()
        watchdog.cancel()
        if not finished:
            print("FAIL vm: the guest stopped before its checks were done", flush=True)
            results.append("FAIL unfinished")
        elapsed = time.time() - start
        passed = sum(1 for r in results if r.startswith("PASS "))
        failed = sum(1 for r in results if r.startswith("FAIL "))
        for bench in benches:
            print(f"vm: {bench}", flush=True)
        log(f"{elapsed:.0f} s, console in {work}/console.log")
        print(f"vm: {passed} passed, {failed} failed", flush=True)
        return 0 if passed > 0 and failed == 0 else 1
    finally:
        if opts.work is None and os.environ.get("QV_VM_KEEP") != "1":
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
