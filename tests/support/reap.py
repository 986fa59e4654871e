#!/usr/bin/python3
# Runs a test command as the subreaper of everything it starts, in a network of its own as root. Daemons that the command's own
# daemons start (the accessibility bus launcher starts a bus and a registry) are orphaned when
# their parent ends; here they become ours instead of the machine's first process, so they are
# reaped, or ended by their ids, before this returns. Exits with the command's status.
import ctypes
import os
import signal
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
libc = ctypes.CDLL(None, use_errno=True)
libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
# As root, every suite runs in a network namespace of its own, loopback up and nothing else: its
# peers' fixed loopback addresses and ports then collide with nothing on the machine, nor with a
# second run of the suite. (Without root the suites use the machine's loopback as they are.)
if os.geteuid() == 0 and os.environ.get('ZENTROVA_SHARED_NETWORK') != '1':
    if libc.unshare(CLONE_NEWNET) != 0:
        sys.exit('reap.py: no network namespace of its own: %s' % os.strerror(ctypes.get_errno()))
    subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
command = subprocess.Popen(sys.argv[1:])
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
sys.exit(status)
