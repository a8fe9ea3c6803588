"""A network namespace of the test run's own, with only its loopback interface up.

The program's origin is compiled in (http://127.0.0.1:47615), so two runs of the
end-to-end tests on one machine would fight over that port. Each run that enters a
namespace of its own has its own 127.0.0.1, and the modules can run side by side.

X servers need one more thing then. An X server listens on an abstract socket, which
belongs to the network namespace, and on /tmp/.X11-unix/X<n>, which does not: a
server in another namespace finds the abstract name free, takes the display number
and replaces the first server's socket file, and the web engine's sandboxed
processes, which connect through that file, reach the wrong server or none. So the
run also gets a mount namespace with a /tmp/.X11-unix of its own.

Needs CAP_SYS_ADMIN (CI runs as root); callers fall back to sharing the host's
loopback, one module at a time.

    python3 private_network.py --check   exits 0 when the namespaces can be entered
"""
import ctypes
import fcntl
import os
import socket
import struct
import sys

_CLONE_NEWNS = 0x00020000
_CLONE_NEWNET = 0x40000000
_MS_REC = 0x4000
_MS_PRIVATE = 1 << 18
_SIOCGIFFLAGS = 0x8913
_SIOCSIFFLAGS = 0x8914
_IFF_UP = 0x1
_X11_SOCKETS = b"/tmp/.X11-unix"


def _fail(libc, what):
    error = ctypes.get_errno()
    raise OSError(error, f"cannot {what}: {os.strerror(error)}")


def enter():
    """Moves this process (and every child it starts later) into new network and mount
    namespaces, brings the loopback up and gives it a /tmp/.X11-unix of its own. Call
    before any thread or socket exists. Raises OSError when that is not allowed."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(_CLONE_NEWNET | _CLONE_NEWNS) != 0:
        _fail(libc, "enter network and mount namespaces")
    # Mounts made from here on stay in this namespace.
    if libc.mount(b"none", b"/", None, _MS_REC | _MS_PRIVATE, None) != 0:
        _fail(libc, "make the mounts private")
    os.makedirs(_X11_SOCKETS, mode=0o1777, exist_ok=True)
    if libc.mount(b"tmpfs", _X11_SOCKETS, b"tmpfs", 0, b"mode=1777") != 0:
        _fail(libc, "mount a private /tmp/.X11-unix")
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        request = struct.pack("16sh", b"lo", 0)
        flags = struct.unpack("16sh", fcntl.ioctl(probe, _SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(probe, _SIOCSIFFLAGS, struct.pack("16sh", b"lo", flags | _IFF_UP))


def _check():
    # In a child, so that the caller's own namespaces stay as they are.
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
