"""A network namespace of the test run's own, with only its loopback interface up.

The program's origin is compiled in (http://127.0.0.1:47615), so two runs of the
end-to-end tests on one machine would fight over that port. Each run that enters a
namespace of its own has its own 127.0.0.1, and the modules can run side by side.
Needs CAP_SYS_ADMIN (CI runs as root); callers fall back to sharing the host's
loopback, one module at a time.

    python3 private_network.py --check   exits 0 when a namespace can be entered
"""
import ctypes
import fcntl
import os
import socket
import struct
import sys

_CLONE_NEWNET = 0x40000000
_SIOCGIFFLAGS = 0x8913
_SIOCSIFFLAGS = 0x8914
_IFF_UP = 0x1


def enter():
    """Moves this process (and every child it starts later) into a new network
    namespace and brings its loopback up. Call before any thread or socket exists.
    Raises OSError when that is not allowed."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(_CLONE_NEWNET) != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"cannot enter a network namespace: {os.strerror(error)}")
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        request = struct.pack("16sh", b"lo", 0)
        flags = struct.unpack("16sh", fcntl.ioctl(probe, _SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(probe, _SIOCSIFFLAGS, struct.pack("16sh", b"lo", flags | _IFF_UP))


def _check():
    # In a child, so that the caller's own namespace stays as it is.
    pid = os.fork()
    if pid == 0:
        try:
            enter()
        except OSError:
            os._exit(1)
        os._exit(0)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) == 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        sys.exit(0 if _check() else 1)
    sys.exit("usage: private_network.py --check")
