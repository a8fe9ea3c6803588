"""The Debian package, as a user gets it.

    deb_package_test.py build --build-dir DIR --out DIR
        builds the .deb with CPack from the configured build tree into DIR
    deb_package_test.py check --out DIR --work-dir DIR --bundle-id ID --version V
                              --origin ORIGIN --demo ON|OFF
        reads its control fields and file list, unpacks it into a temporary root,
        checks what it installs, and starts the unpacked program under Xvfb and
        openbox (against the unpacked demo server for a demo build) until its main
        window is there
    deb_package_test.py lintian --out DIR
        runs lintian on it
    deb_package_test.py install --build-dir DIR --work-dir DIR --bundle-id ID
        runs `cmake --install` of the build tree into temporary prefixes and checks
        the AppArmor profile it writes
"""
import argparse
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import apparmor_test  # noqa: E402
import harness  # noqa: E402  (the e2e harness: Xvfb + openbox, the program's runs)
from processes import REGISTRY  # noqa: E402
import shipped_files  # noqa: E402

PACKAGE = "corvan-exchange"
PROGRAM = "corvan-exchange"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def run(*argv, **kwargs):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=kwargs.pop("timeout", 600), **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def the_deb(out_dir):
    debs = glob.glob(os.path.join(out_dir, "*.deb"))
    if len(debs) != 1:
        raise AssertionError(f"expected one .deb in {out_dir}, found {debs}")
    return debs[0]


# --- build ------------------------------------------------------------------

def build(args):
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    run("cpack", "-G", "DEB", "--config", os.path.join(args.build_dir, "CPackConfig.cmake"),
        "-B", args.out, cwd=args.build_dir, timeout=1500)
    deb = the_deb(args.out)
    print(f"built {deb}")


# --- check ------------------------------------------------------------------

def control_fields(deb):
    """The control file's fields; continuation lines stay in their field."""
    fields, key = {}, None
    for line in run("dpkg-deb", "-f", deb).splitlines():
        if line[:1] in (" ", "\t") and key:
            fields[key] += "\n" + line
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def package_of_library(soname, architecture):
    """The installed package that holds the shared library in this architecture's
    library folder (not a 32-bit copy such as libc6-i386's)."""
    folder = "/" + run("dpkg-architecture", "-a", architecture, "-qDEB_HOST_MULTIARCH").strip() + "/"
    owners = set()
    for line in run("dpkg-query", "-S", soname).splitlines():
        package, _, path = line.partition(": ")
        name, _, arch = package.partition(":")
        if path.endswith(folder + soname) and arch in ("", architecture):
            owners.add(name)
    if len(owners) != 1:
        raise AssertionError(f"expected one package to hold {soname}, found {sorted(owners)}")
    return owners.pop()


def check_control(deb, version):
    fields = control_fields(deb)
    architecture = run("dpkg", "--print-architecture").strip()
    for key, value in (("Package", PACKAGE), ("Version", version), ("Architecture", architecture)):
        if fields.get(key) != value:
            raise AssertionError(f"control field {key}: {fields.get(key)!r}, expected {value!r}")
    depends = [d.strip().split(" ")[0] for d in fields.get("Depends", "").split(",") if d.strip()]
    # The launcher's sd-bus (libsystemd0) as well as the module's libraries, by the
    # names this release gives them (Debian 13 renamed many, as libgtk-3-0t64).
    for library in ("libwebkit2gtk-4.1.so.0", "libgtk-3.so.0", "libc.so.6", "libsystemd.so.0"):
        needed = package_of_library(library, architecture)
        if needed not in depends:
            raise AssertionError(f"Depends lacks {needed} (for {library}): {fields.get('Depends')!r}")
    description = fields.get("Description", "").split("\n")
    long_text = description[1:]
    if (description[0] != "Corvan Rizarodu desktop app" or not long_text
            or any(not line.startswith(" ") or line.startswith("  ") for line in long_text)
            or long_text[0].strip() == description[0]):
        raise AssertionError(f"Description should be the summary and a long text in lines "
                             f"indented by one space: {description!r}")
    # dpkg-deb -I reads the whole control archive (md5sums, scripts) without complaint.
    info = run("dpkg-deb", "-I", deb)
    if "control" not in info:
        raise AssertionError(f"dpkg-deb -I shows no control file:\n{info}")
    print(f"control ok: Depends: {fields['Depends']}")


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG image")
    return struct.unpack(">II", header[16:24])


def check_listing(deb, bundle_id, demo):
    """Everything lies under /usr; the files a user needs are there."""
    listed = set()
    for line in run("dpkg-deb", "-c", deb).splitlines():
        path = line.split(None, 5)[5].split(" -> ")[0]
        listed.add(path.lstrip(".").rstrip("/"))
    # The AppArmor profile too: postinst puts it in /etc/apparmor.d where it can be read.
    # A build with the apt channel adds its sources entry (apt_channel_test.py).
    channel = {"/etc", "/etc/apt", "/etc/apt/sources.list.d", f"/etc/apt/sources.list.d/{PACKAGE}.sources"}
    stray = sorted(p for p in listed if p and not (p == "/usr" or p.startswith("/usr/") or p in channel))
    if stray:
        raise AssertionError(f"files outside /usr: {stray}")
    if any(p.startswith("/usr/local") for p in listed):
        raise AssertionError("the package installs into /usr/local")
    expected = {
        f"/usr/bin/{PROGRAM}",
        f"/usr/share/applications/{bundle_id}.desktop",
        f"/usr/share/metainfo/{bundle_id}.metainfo.xml",
        f"/usr/share/doc/{PACKAGE}/copyright",
        f"/usr/share/doc/{PACKAGE}/changelog.gz",
        f"/usr/share/man/man1/{PROGRAM}.1.gz",
        apparmor_test.SHIPPED,
    } | {f"/usr/share/icons/hicolor/{s}x{s}/apps/{bundle_id}.png" for s in ICON_SIZES}
    demo_files = {"/usr/bin/corvan-demo-site", f"/usr/share/{PACKAGE}/demo/terminal.html",
                  f"/usr/share/{PACKAGE}/demo/auth-desktop.html", "/usr/share/man/man1/corvan-demo-site.1.gz"}
    missing = sorted((expected | (demo_files if demo else set())) - listed)
    if missing:
        raise AssertionError(f"missing from the package: {missing}")
    if not demo and listed & demo_files:
        raise AssertionError(f"a package without the demo carries {sorted(listed & demo_files)}")
    # The program's private module, when it has one, lives in its own directory.
    modules = [p for p in listed if os.path.basename(p).startswith("libcorvan")]
    for module in modules:
        if not (module.startswith("/usr/lib/") and f"/{PACKAGE}/" in module):
            raise AssertionError(f"private module {module} outside /usr/lib/.../{PACKAGE}/")
    print(f"listing ok: {len(listed)} entries, modules {modules or 'none'}")
    return modules


def check_unpacked(root, bundle_id, version, demo, modules):
    share = os.path.join(root, "usr/share")
    shipped_files.check_desktop_file(os.path.join(share, "applications", f"{bundle_id}.desktop"),
                                     bundle_id, PROGRAM)
    shipped_files.check_metainfo(os.path.join(share, "metainfo", f"{bundle_id}.metainfo.xml"),
                                 bundle_id, version, PROGRAM)
    for size in ICON_SIZES:
        path = os.path.join(share, f"icons/hicolor/{size}x{size}/apps/{bundle_id}.png")
        if png_size(path) != (size, size):
            raise AssertionError(f"{path} is {png_size(path)}, expected {size}x{size}")

    apparmor_test.check_profile_text(os.path.join(root, apparmor_test.SHIPPED.lstrip("/")),
                                     f"/usr/bin/{PROGRAM}")

    program = os.path.join(root, "usr/bin", PROGRAM)
    with open(program, "rb") as f:
        if f.read(4) != b"\x7fELF" or not os.access(program, os.X_OK):
            raise AssertionError(f"{program} is not an executable")
    # Every library resolves from the unpacked tree and the system alone.
    libraries = run("ldd", program, env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
    if "not found" in libraries:
        raise AssertionError(f"unresolved libraries of {program}:\n{libraries}")
    for module in modules:
        libraries = run("ldd", os.path.join(root, module.lstrip("/")))
        if "not found" in libraries:
            raise AssertionError(f"unresolved libraries of {module}:\n{libraries}")

    # The desktop database that the desktop-file-utils trigger builds maps the
    # corvan scheme to our entry.
    applications = os.path.join(root, "applications-copy")
    shutil.copytree(os.path.join(share, "applications"), applications)
    run("update-desktop-database", applications)
    with open(os.path.join(applications, "mimeinfo.cache"), encoding="utf-8") as f:
        cache = f.read().splitlines()
    if f"x-scheme-handler/corvan={bundle_id}.desktop;" not in cache:
        raise AssertionError(f"mimeinfo.cache does not name {bundle_id}.desktop for corvan URLs:\n{cache}")

    if demo:
        usage = subprocess.run([os.path.join(root, "usr/bin/corvan-demo-site"), "--help"],
                               capture_output=True, text=True, timeout=60)
        if f"/usr/share/{PACKAGE}/demo" not in usage.stdout + usage.stderr:
            raise AssertionError(f"the packaged demo server does not default to its installed pages:\n{usage}")
    print("unpacked files ok")


def wait_for_site(origin, timeout=60):
    def answers():
        try:
            with urllib.request.urlopen(origin + "/terminal", timeout=5) as response:
                return response.status == 200
        except (urllib.error.URLError, OSError):
            return False
    harness.wait_until(answers, timeout, f"the demo site at {origin}")


def wm_class(session, window_id):
    out = subprocess.run(["xprop", "-id", hex(window_id), "WM_CLASS"], env=session.env,
                         capture_output=True, text=True, timeout=30).stdout
    return [part.strip().strip('"') for part in out.split("=", 1)[-1].split(",")]


def launch(root, work_dir, origin, demo, modules):
    """Starts the unpacked program and waits for its main window; stops everything."""
    harness.CONFIG["program"] = os.path.join(root, "usr/bin", PROGRAM)
    session = server = app = None
    try:
        session = harness.XSession(work_dir)
        if demo:
            port = urllib.parse.urlsplit(origin).port
            server = REGISTRY.start(
                "demo-site", [os.path.join(root, "usr/bin/corvan-demo-site"), "--port", str(port),
                              "--root", os.path.join(root, f"usr/share/{PACKAGE}/demo")],
                harness.base_env(), os.path.join(work_dir, "logs"))
            # Bound by this server (an answer from another one on the port would prove
            # nothing): it says so on its first line once it holds the port.
            def serving():
                if server.returncode() is not None:
                    raise AssertionError(f"the unpacked demo server ended: {server.output()}")
                return "serving" in server.output()[0]
            harness.wait_until(serving, 60, "the unpacked demo server to listen")
            wait_for_site(origin)
        home = os.path.join(work_dir, "home")
        os.makedirs(home, exist_ok=True)
        app = harness.App(session, None, home)
        # The display is this test's own, so the window titled so is the program's
        # (found by title, not by _NET_WM_PID, which the window may not carry).
        def main_window():
            if not app.running():
                raise AssertionError(f"the program ended: {app.output()}")
            titled = [w for w in session.x.windows() if w.title == harness.PRODUCT_NAME]
            return titled[0] if len(titled) == 1 else None
        window = harness.wait_until(main_window, 120, f"one window titled {harness.PRODUCT_NAME!r}")
        classes = wm_class(session, window.id)
        if PROGRAM not in classes:
            raise AssertionError(f"WM_CLASS {classes} does not match the desktop entry's StartupWMClass")
        # The module that runs is the unpacked one, not the build tree's.
        with open(f"/proc/{app.pid}/maps", encoding="utf-8", errors="replace") as f:
            mapped = f.read()
        for module in modules:
            if os.path.join(root, module.lstrip("/")) not in mapped:
                raise AssertionError(f"the running program did not load the unpacked {module}")
        print(f"main window {harness.PRODUCT_NAME!r} is up (WM_CLASS {classes})")
        status = app.quit()
        app = None
        if status not in (0, -15, 143):
            raise AssertionError(f"the program ended with status {status}")
    finally:
        if app is not None:
            app.stop()
        if server is not None:
            REGISTRY.stop(server)
        if session is not None:
            session.close()
        REGISTRY.stop_all()


def check(args):
    deb = the_deb(args.out)
    demo = args.demo.upper() in ("ON", "1", "TRUE", "YES")
    check_control(deb, args.version)
    modules = check_listing(deb, args.bundle_id, demo)
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    root = tempfile.mkdtemp(prefix="root-", dir=args.work_dir)
    run("dpkg-deb", "-x", deb, root)
    check_unpacked(root, args.bundle_id, args.version, demo, modules)
    launch(root, args.work_dir, args.origin, demo, modules)
    shutil.rmtree(args.work_dir, ignore_errors=True)


# --- lintian ----------------------------------------------------------------

def lintian(args):
    deb = the_deb(args.out)
    result = subprocess.run(["lintian", "--fail-on", "error,warning", "--info", deb],
                            capture_output=True, text=True, timeout=1200)
    print(result.stdout + result.stderr)
    if result.returncode != 0:
        raise AssertionError(f"lintian reports errors or warnings ({result.returncode})")


# --- install ------------------------------------------------------------------

def install(args):
    """`cmake --install` writes the profile for the program at the prefix it installs
    to, named after the program's path, below the prefix (a user's ~/.local needs no
    root) and never in /etc/apparmor.d, which AppArmor reads whole at boot: the README
    says how to put it there. The machine's own parser reads it, or rejects it only
    for the ABI where its AppArmor is older than 4.0."""
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    staged = os.path.join(args.work_dir, "staged")
    home_prefix = os.path.join(args.work_dir, "home dir", ".local")  # a space, as a home may have
    for prefix, destdir in (("/usr", staged), (home_prefix, "")):
        env = dict(os.environ, DESTDIR=destdir) if destdir else None
        run("cmake", "--install", args.build_dir, "--prefix", prefix, env=env)
        executable = f"{prefix}/bin/{PROGRAM}"
        if not os.access(destdir + executable, os.X_OK):
            raise AssertionError(f"no program installed at {destdir}{executable}")
        profile = destdir + apparmor_test.shipped_profile(prefix)
        apparmor_test.check_profile_text(profile, executable)
        apparmor_test.check_with_own_parser(profile)
        etc = destdir + ("/etc" if prefix == "/usr" else f"{prefix}/etc")
        if os.path.exists(etc):
            raise AssertionError(f"cmake --install --prefix {prefix} wrote {etc}")
    shutil.rmtree(args.work_dir, ignore_errors=True)
    print("cmake --install ok")


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="step", required=True)
    p = sub.add_parser("build")
    p.add_argument("--build-dir", required=True)
    p.add_argument("--out", required=True)
    p = sub.add_parser("check")
    for option in ("--out", "--work-dir", "--bundle-id", "--version", "--origin", "--demo"):
        p.add_argument(option, required=True)
    p = sub.add_parser("lintian")
    p.add_argument("--out", required=True)
    p = sub.add_parser("install")
    for option in ("--build-dir", "--work-dir", "--bundle-id"):
        p.add_argument(option, required=True)
    args = parser.parse_args()
    {"build": build, "check": check, "lintian": lintian, "install": install}[args.step](args)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as error:
        print(f"FAIL: {error}", file=sys.stderr)
        sys.exit(1)
