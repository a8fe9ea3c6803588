"""A DRM render node in a mount namespace of the run's own, so that the program takes
the web engine's GPU path on a machine without a GPU.

The program paints in software unless /dev/dri holds a render node (renderD*). Here
/dev/dri/renderD128 is an empty file: the program leaves hardware acceleration on, the
engine's web process finds no usable device behind the node and composites with Mesa's
software GL (llvmpipe), and hands each frame over to the UI process as a GPU would. The
paths differ where it matters (frames are acknowledged when the UI process draws them),
so the end-to-end modules and the benchmarks run on both.

Nothing is made on the machine's own /dev: in the new mount namespace a tmpfs takes the
place of /dev, holding bind mounts of every entry of the real one (devices, /dev/pts,
/dev/shm, symbolic links as they were) but its dri, and a dri of its own with the empty
renderD128 (so a machine with a GPU runs on Mesa's software GL here too).

Needs CAP_SYS_ADMIN (CI runs as root).

    python3 render_node.py --check           exits 0 when the namespace can be made
    python3 render_node.py -- PROGRAM ARGS   runs PROGRAM on the GPU path
"""
import ctypes
import os
import sys
import tempfile

_CLONE_NEWNS = 0x00020000
_MS_BIND = 0x1000
_MS_REC = 0x4000
_MS_PRIVATE = 1 << 18
_MNT_DETACH = 2
RENDER_NODE = "/dev/dri/renderD128"


def _check_call(libc, result, what):
    if result != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"cannot {what}: {os.strerror(error)}")


def enter():
    """Moves this process (and every child it starts later) into a new mount namespace
    whose /dev also holds RENDER_NODE. Raises OSError when that is not allowed."""
    libc = ctypes.CDLL(None, use_errno=True)
    mount = libc.mount
    _check_call(libc, libc.unshare(_CLONE_NEWNS), "enter a mount namespace")
    # Mounts made from here on stay in this namespace.
    _check_call(libc, mount(b"none", b"/", None, _MS_REC | _MS_PRIVATE, None), "make the mounts private")
    real = tempfile.mkdtemp(prefix="corvan-real-dev-")
    try:
        _check_call(libc, mount(b"/dev", real.encode(), None, _MS_BIND | _MS_REC, None),
                    "keep the real /dev in sight")
        _check_call(libc, mount(b"tmpfs", b"/dev", b"tmpfs", 0, b"mode=755"), "mount a tmpfs on /dev")
        for entry in os.scandir(real):
            if entry.name == "dri":  # a machine's own GPU stays out: the run's node is empty
                continue
            target = os.path.join("/dev", entry.name)
            if entry.is_symlink():
                os.symlink(os.readlink(entry.path), target)
                continue
            if entry.is_dir():
                os.mkdir(target)
            else:
                open(target, "x").close()
            _check_call(libc, mount(entry.path.encode(), target.encode(), None, _MS_BIND | _MS_REC, None),
                        f"bind {target}")
        os.makedirs(os.path.dirname(RENDER_NODE), exist_ok=True)
        open(RENDER_NODE, "x").close()
    finally:
        libc.umount2(real.encode(), _MNT_DETACH)
        os.rmdir(real)


def _check():
    # In a child, so that the caller's own namespace stays as it is.
    pid = os.fork()
    if pid == 0:
        try:
            enter()
            ok = os.path.isfile(RENDER_NODE) and os.path.exists("/dev/null")
        except OSError:
            ok = False
        os._exit(0 if ok else 1)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) == 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        sys.exit(0 if _check() else 1)
    if len(sys.argv) > 2 and sys.argv[1] == "--":
        enter()
        os.execvp(sys.argv[2], sys.argv[2:])
    sys.exit("usage: render_node.py --check | -- PROGRAM [ARGS...]")
