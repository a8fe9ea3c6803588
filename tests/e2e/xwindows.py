"""Reading and driving top-level windows through the X tools (wmctrl, xdotool,
xprop, xwininfo, xwd), as a user and the window manager would."""
import re
import struct
import subprocess
import time
from dataclasses import dataclass


class XTools:
    def __init__(self, env):
        self.env = env

    def _run(self, *argv, check=True):
        result = subprocess.run(argv, env=self.env, capture_output=True, timeout=60)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode("utf-8", "replace")

    # --- listing -----------------------------------------------------------

    def windows(self):
        """Managed top-level windows: a list of Window(id, pid, title)."""
        found = []
        for line in self._run("wmctrl", "-lp", check=False).splitlines():
            parts = line.split(None, 4)
            if len(parts) < 4:
                continue
            title = parts[4] if len(parts) == 5 else ""
            window_id, pid = int(parts[0], 16), int(parts[2])
            found.append(Window(window_id, pid, title))
        return found

    def windows_of(self, pid):
        return [w for w in self.windows() if w.pid == pid]

    def search_title(self, title):
        """Ids of every X window with this title, managed or not, mapped or not."""
        text = self._run("xdotool", "search", "--name", f"^{re.escape(title)}$", check=False)
        return [int(line) for line in text.split()]

    def map_state(self, window_id):
        """xwininfo's map state of a window ("IsViewable", "IsUnMapped", ...), or why not."""
        result = subprocess.run(["xwininfo", "-id", hex(window_id)], env=self.env, capture_output=True,
                                timeout=60)
        state = re.search(rb"Map State:\s+(\w+)", result.stdout)
        return state.group(1).decode() if state else result.stderr.decode(errors="replace").strip()

    # --- reading -----------------------------------------------------------

    def geometry(self, window_id):
        """The client area: (x, y, width, height) in root coordinates, physical pixels."""
        text = self._run("xwininfo", "-id", hex(window_id))
        values = {}
        for key, pattern in (("x", r"Absolute upper-left X:\s+(-?\d+)"),
                             ("y", r"Absolute upper-left Y:\s+(-?\d+)"),
                             ("w", r"Width:\s+(\d+)"), ("h", r"Height:\s+(\d+)")):
            values[key] = int(re.search(pattern, text).group(1))
        return values["x"], values["y"], values["w"], values["h"]

    def frame_extents(self, window_id):
        """(left, right, top, bottom) of the window manager's frame, or zeros."""
        text = self._run("xprop", "-id", hex(window_id), "-notype", "_NET_FRAME_EXTENTS", check=False)
        numbers = [int(n) for n in re.findall(r"\d+", text.partition("=")[2])]
        return tuple(numbers) if len(numbers) == 4 else (0, 0, 0, 0)

    def outer_geometry(self, window_id):
        """The frame's top-left corner and the client size: (x, y, width, height)."""
        x, y, w, h = self.geometry(window_id)
        left, _right, top, _bottom = self.frame_extents(window_id)
        return x - left, y - top, w, h

    def rgb_at(self, window_id, fx, fy):
        """The colour a window shows at a point given as fractions of its width and height,
        read from the X server (xwd, 24-bit depth in 32-bit pixels, as under Xvfb here)."""
        data = subprocess.run(["xwd", "-id", str(window_id), "-silent"], env=self.env,
                              capture_output=True, timeout=60, check=True).stdout
        header = struct.unpack(">25I", data[:100])
        header_size, width, height = header[0], header[4], header[5]
        byte_order, bits_per_pixel, bytes_per_line, ncolors = header[7], header[11], header[12], header[19]
        if bits_per_pixel != 32:
            raise RuntimeError(f"xwd gave {bits_per_pixel} bits per pixel")
        start = header_size + 12 * ncolors
        offset = start + int(fy * height) * bytes_per_line + int(fx * width) * 4
        pixel = int.from_bytes(data[offset:offset + 4], "little" if byte_order == 0 else "big")
        return (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF

    def screen_size(self):
        text = self._run("xwininfo", "-root")
        return (int(re.search(r"Width:\s+(\d+)", text).group(1)),
                int(re.search(r"Height:\s+(\d+)", text).group(1)))

    def atoms(self, window_id, prop):
        """The atom names in an ATOM[] property (e.g. _NET_WM_STATE)."""
        text = self._run("xprop", "-id", hex(window_id), "-notype", prop, check=False)
        _, _, value = text.partition("=")
        return {a.strip() for a in value.split(",") if a.strip()}

    def active_window(self):
        """The id of the window that has the focus (_NET_ACTIVE_WINDOW), or None."""
        text = self._run("xprop", "-root", "-notype", "_NET_ACTIVE_WINDOW", check=False)
        match = re.search(r"#\s*(0x[0-9a-fA-F]+)", text)
        return int(match.group(1), 16) if match and int(match.group(1), 16) else None

    def min_size_hint(self, window_id):
        """The program's minimum size from WM_NORMAL_HINTS, or None."""
        text = self._run("xprop", "-id", hex(window_id), "WM_NORMAL_HINTS", check=False)
        match = re.search(r"minimum size:\s*(\d+) by (\d+)", text)
        return (int(match.group(1)), int(match.group(2))) if match else None

    def icons(self, window_id):
        """The images in _NET_WM_ICON: a list of Icon(width, height, argb pixels)."""
        # -len: xprop shows only the first 250000 bytes of a property unless told otherwise.
        text = self._run("xprop", "-len", str(64 << 20), "-id", hex(window_id), "-notype", "32c",
                         "_NET_WM_ICON", check=False)
        _, _, value = text.partition("=")
        numbers = [int(n) for n in re.findall(r"\d+", value)]
        images, i = [], 0
        while i + 2 <= len(numbers):
            width, height = numbers[i], numbers[i + 1]
            pixels = numbers[i + 2:i + 2 + width * height]
            if width == 0 or height == 0 or len(pixels) != width * height:
                break
            images.append(Icon(width, height, tuple(pixels)))
            i += 2 + width * height
        return images

    # --- driving -----------------------------------------------------------

    def move(self, window_id, x, y):
        self._run("xdotool", "windowmove", str(window_id), str(x), str(y))

    def resize(self, window_id, width, height):
        self._run("xdotool", "windowsize", str(window_id), str(width), str(height))

    def close(self, window_id):
        """The close button: asks the window manager to close the window, which sends
        the program a close request (WM_DELETE_WINDOW)."""
        self._run("wmctrl", "-i", "-c", hex(window_id))

    def minimize(self, window_id):
        self._run("xdotool", "windowminimize", str(window_id))

    def maximize(self, window_id, on=True):
        """Maximizes the window as its title bar's button does, or un-maximizes it."""
        self._run("wmctrl", "-i", "-r", hex(window_id), "-b",
                  ("add" if on else "remove") + ",maximized_vert,maximized_horz")

    def maximized(self, window_id):
        state = self.atoms(window_id, "_NET_WM_STATE")
        return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= state

    def press(self, window_id, *keys):
        """Key presses as the user types them (XTEST) into the window, once the
        window manager has given it the focus."""
        deadline = time.monotonic() + 30
        while self.active_window() != window_id:
            if time.monotonic() > deadline:
                raise AssertionError(f"window {window_id:#x} did not get the focus")
            self._run("xdotool", "windowactivate", "--sync", str(window_id), check=False)
            time.sleep(0.1)
        self._run("xdotool", "key", "--clearmodifiers", *keys)

    def click(self, window_id, x, y, button=1):
        """A mouse click at (x, y) inside the window's client area (button 1: left,
        2: middle, 3: right)."""
        self._run("xdotool", "windowactivate", "--sync", str(window_id), check=False)
        self._run("xdotool", "mousemove", "--window", str(window_id), str(x), str(y))
        self._run("xdotool", "click", str(button))

    def viewable_windows(self):
        """Ids of every viewable X window, managed or not (menus are not)."""
        return set(int(w) for w in self._run("xdotool", "search", "--onlyvisible", "--name", "",
                                             check=False).split())


@dataclass(frozen=True)
class Window:
    id: int
    pid: int
    title: str


@dataclass(frozen=True)
class Icon:
    width: int
    height: int
    pixels: tuple

    def rgb_at(self, fx, fy):
        """The colour at a point given as fractions of the width and the height."""
        argb = self.pixels[int(fy * self.height) * self.width + int(fx * self.width)]
        return (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF
