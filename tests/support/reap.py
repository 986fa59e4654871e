#!/usr/bin/python3
# Runs a test command as the subreaper of everything it starts, in a network of its own as root. Daemons that the command's own
# daemons start (the accessibility bus launcher starts a bus and a registry) are orphaned when
# their parent ends; here they become ours instead of the machine's first process, so they are
# reaped, or ended by their ids, before this returns. Exits with the command's status.
import ctypes
import fcntl
import os
import signal
import socket
import struct
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def children():
    out = []
    for task in os.listdir('/proc/self/task'):
        try:
            with open('/proc/self/task/%s/children' % task) as f:
                out += [int(p) for p in f.read().split()]
        except OSError:
            pass
    return out


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


CLONE_NEWNET = 0x40000000
CLONE_NEWUSER = 0x10000000
SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
libc = ctypes.CDLL(None, use_errno=True)
libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def loopback_up():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack('16sH', b'lo', 0)
        flags = struct.unpack('16sH', fcntl.ioctl(s, SIOCGIFFLAGS, request)[:18])[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack('16sH', b'lo', flags | IFF_UP))


def write(path, text):
    with open(path, 'w') as f:
        f.write(text)


# Every suite runs in a network namespace of its own, loopback up and nothing else: its peers'
# fixed loopback addresses and ports then collide with nothing on the machine, nor with a second
# run of the suite. Without root, a user namespace that maps only the user to itself makes that
# network; the suite then runs as the same ordinary user, without any capability.
if os.environ.get('ZENTROVA_SHARED_NETWORK') != '1':
    if os.geteuid() == 0:
        if libc.unshare(CLONE_NEWNET) != 0:
            sys.exit('reap.py: no network namespace of its own: %s' % os.strerror(ctypes.get_errno()))
        loopback_up()
        os.environ['ZENTROVA_OWN_NETWORK'] = '1'
    else:
        uid, gid = os.geteuid(), os.getegid()
        if libc.unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0:
            sys.exit('reap.py: no network of its own (user namespaces are off?): %s'
                     % os.strerror(ctypes.get_errno()))
        write('/proc/self/setgroups', 'deny')
        write('/proc/self/uid_map', '%d %d 1' % (uid, uid))
        write('/proc/self/gid_map', '%d %d 1' % (gid, gid))
        loopback_up()
        os.environ['ZENTROVA_OWN_NETWORK'] = '1'
# A home, XDG folders and a temporary folder of the suite's own, removed at its end: nothing a
# suite or the daemons it starts write (dconf, the accessibility bus, D-Bus's keys, settings)
# lands in the user's real folders or stays behind. World-searchable, as suites that drop to
# nobody read files below it.
import shutil
import tempfile
own = tempfile.mkdtemp(prefix='zentrova-suite-')
os.chmod(own, 0o755)
env = dict(os.environ)
for name, sub in (('HOME', 'home'), ('XDG_CONFIG_HOME', 'home/.config'), ('XDG_CACHE_HOME', 'home/.cache'),
                  ('XDG_DATA_HOME', 'home/.local/share'), ('XDG_STATE_HOME', 'home/.local/state'),
                  ('XDG_RUNTIME_DIR', 'run'), ('TMPDIR', 'tmp')):
    path = os.path.join(own, sub)
    os.makedirs(path, exist_ok=True)
    env[name] = path
os.chmod(env['XDG_RUNTIME_DIR'], 0o700)
os.chmod(env['TMPDIR'], 0o1777)
command = subprocess.Popen(sys.argv[1:], env=env)
status = command.wait()
# Orphans end with the bus they served; those that do not are ended, by id.
for sig in (None, signal.SIGTERM, signal.SIGKILL):
    if sig is not None:
        for pid in children():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
    deadline = time.time() + 3
    while time.time() < deadline:
        reap()
        if not children():
            break
        time.sleep(0.05)
    if not children():
        break
shutil.rmtree(own, ignore_errors=True)
sys.exit(status)
