"""The state-file I/O shim (state_io_shim.c, built as <build>/state_io_shim.so): the
environment that preloads it into the program, and its log."""
import collections
import os

from harness import CONFIG

Call = collections.namedtuple("Call", "call tid pid ns path")


def shim_path(build_dir=None):
    return os.path.join(build_dir or CONFIG["build_dir"], "state_io_shim.so")


def shim_env(state_dir, log_path, fsync_ms=0, program=None, build_dir=None):
    """Environment entries that preload the shim into the program only."""
    return {
        "LD_PRELOAD": shim_path(build_dir),
        "CORVAN_IO_SHIM_PROGRAM": os.path.realpath(program or CONFIG["program"]),
        # The shim compares with the paths the kernel reports, which have no symlinks.
        "CORVAN_IO_SHIM_DIR": os.path.realpath(state_dir),
        "CORVAN_IO_SHIM_LOG": log_path,
        "CORVAN_IO_SHIM_FSYNC_MS": str(fsync_ms),
    }


def log_in_home(home):
    return os.path.join(home, "state-io.log")


def shim_env_in_home(home, fsync_ms=0):
    """shim_env for a program that the harness starts in `home`, whose state directory
    is <home>/config/<bundle id>; the log goes to log_in_home(home)."""
    return shim_env(os.path.join(home, "config", CONFIG["bundle_id"]), log_in_home(home), fsync_ms)


def read_calls(log_path):
    """Every logged fsync, fdatasync and rename on the state directory, in order."""
    calls = []
    try:
        with open(log_path) as f:
            for line in f:
                parts = line.rstrip("\n").split(" ", 4)
                if len(parts) == 5:
                    calls.append(Call(parts[0], int(parts[1]), int(parts[2]), int(parts[3]), parts[4]))
    except FileNotFoundError:
        pass
    return calls


def on_main_thread(calls):
    """The calls made on a process's main thread (whose thread id is the process id)."""
    return [c for c in calls if c.tid == c.pid]
