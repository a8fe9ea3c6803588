"""Starting and stopping the processes of an end-to-end run.

Every process is started in a session (and so a process group) of its own and
with a parent-death signal, and is remembered until it has been stopped: the
stop walks the whole tree of descendants (web engine helpers included), so that
nothing outlives a test, also when the test fails, times out or is interrupted.
"""
import atexit
import ctypes
import os
import signal
import subprocess
import threading
import time

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # Runs in the child between fork and exec: SIGTERM it when the harness dies,
    # even by SIGKILL (ctest's time-out).
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def _children_by_parent():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces; the parent id follows it.
        fields = stat[stat.rfind(")") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(entry))
    return children


def descendants(pid):
    """All live descendants of pid (not pid itself), parents before children."""
    children = _children_by_parent()
    found, pending = [], list(children.get(pid, []))
    while pending:
        child = pending.pop(0)
        found.append(child)
        pending.extend(children.get(child, []))
    return found


def is_alive(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            state = f.read().decode("utf-8", "replace")
    except OSError:
        return False
    return state[state.rfind(")") + 2:].split()[0] != "Z"


def _signal(pid, sig):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        pass


class Started:
    """One started process, with the files that hold its output."""

    def __init__(self, name, popen, stdout_path, stderr_path):
        self.name = name
        self.popen = popen
        self.pid = popen.pid
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path
        self._known_tree = set()

    def remember_tree(self):
        """Notes the current descendants, so that the stop reaches them even after
        an intermediate parent has died and they were re-parented."""
        self._known_tree.update(descendants(self.pid))

    def kill_all_at_once(self):
        """SIGKILL to the process and every descendant, as when a session ends: all
        are stopped first, so that none outlives another long enough to react to it."""
        tree = [self.pid, *descendants(self.pid)]
        self._known_tree.update(tree[1:])
        for pid in tree:
            _signal(pid, signal.SIGSTOP)
        for pid in tree:
            _signal(pid, signal.SIGKILL)

    def returncode(self):
        return self.popen.poll()

    def wait(self, timeout):
        """The exit status, or None when the process still runs after timeout seconds."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        """(stdout, stderr) as text, as far as written."""
        texts = []
        for path in (self.stdout_path, self.stderr_path):
            try:
                with open(path, "rb") as f:
                    texts.append(f.read().decode("utf-8", "replace"))
            except OSError:
                texts.append("")
        return tuple(texts)

    def stop(self, grace=10.0):
        """SIGTERM to the process, its group and every descendant; SIGKILL after grace
        seconds to whatever is left. Returns the exit status of the process."""
        self.remember_tree()
        tree = [p for p in self._known_tree if is_alive(p)]
        if self.popen.poll() is None:
            _signal(self.pid, signal.SIGTERM)
        try:
            os.killpg(self.pid, signal.SIGTERM)
        except (ProcessLookupError, PermissionError):
            pass
        for pid in tree:
            _signal(pid, signal.SIGTERM)
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            if self.popen.poll() is not None and not any(is_alive(p) for p in tree):
                break
            time.sleep(0.05)
        leftovers = [p for p in tree if is_alive(p)]
        if self.popen.poll() is None:
            leftovers.append(self.pid)
        for pid in leftovers:
            _signal(pid, signal.SIGKILL)
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            return self.popen.wait(timeout=30)
        except subprocess.TimeoutExpired:
            return None


class ProcessRegistry:
    """Remembers every process that the harness starts until it has been stopped."""

    def __init__(self):
        self._lock = threading.Lock()
        self._running = []

    def start(self, name, argv, env, log_dir, pass_fds=(), stdin=subprocess.DEVNULL, cwd=None):
        os.makedirs(log_dir, exist_ok=True)
        stdout_path = os.path.join(log_dir, f"{name}.stdout")
        stderr_path = os.path.join(log_dir, f"{name}.stderr")
        with open(stdout_path, "ab") as out, open(stderr_path, "ab") as err:
            popen = subprocess.Popen(argv, env=env, stdin=stdin, stdout=out, stderr=err,
                                     pass_fds=pass_fds, cwd=cwd, start_new_session=True,
                                     preexec_fn=_die_with_parent)
        started = Started(name, popen, stdout_path, stderr_path)
        with self._lock:
            self._running.append(started)
        return started

    def stop(self, started, grace=10.0):
        """Stops a started process once; later calls only give its exit status (its
        pid may belong to another process by then)."""
        with self._lock:
            if started not in self._running:
                return started.popen.returncode
        try:
            return started.stop(grace)
        finally:
            with self._lock:
                if started in self._running:
                    self._running.remove(started)

    def stop_all(self):
        with self._lock:
            running = list(reversed(self._running))
        for started in running:
            self.stop(started, grace=5.0)


REGISTRY = ProcessRegistry()
atexit.register(REGISTRY.stop_all)


def _stop_on_signal(signum, _frame):
    # Turn SIGTERM/SIGHUP into the exception that unittest stops on (it records any
    # other one and goes on with the next test); finally-blocks and atexit still run.
    raise KeyboardInterrupt(f"signal {signum}")


for _sig in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_sig, _stop_on_signal)


def _thread_fields(pid, names):
    """For each thread of a process, its /proc files of these names ("?" where one could
    not be read); raises OSError when the process is gone."""
    threads = []
    for tid in sorted(os.listdir(f"/proc/{pid}/task"), key=int):
        fields = []
        for name in names:
            try:
                with open(f"/proc/{pid}/task/{tid}/{name}") as f:
                    fields.append(f.read().strip())
            except OSError:
                fields.append("?")
        threads.append(fields)
    return threads


def thread_names(pid):
    """The names of a process's threads (empty once it is gone)."""
    try:
        return {name for name, in _thread_fields(pid, ("comm",))}
    except OSError:
        return set()


def thread_waits(pid):
    """Each thread of a process: its name, the kernel function it sleeps in and its
    system call (number and arguments), so that a hang can be told apart afterwards."""
    try:
        return "; ".join(" ".join(fields) for fields in _thread_fields(pid, ("comm", "wchan", "syscall")))
    except OSError as error:
        return str(error)


def web_processes(pid):
    """The web engine's page processes among the descendants of pid."""
    def executable(process):
        try:
            return os.path.basename(os.readlink(f"/proc/{process}/exe"))
        except OSError:
            return ""
    return [process for process in descendants(pid) if executable(process) == "WebKitWebProcess"]
