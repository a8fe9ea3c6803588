"""The exchange's apt channel, end to end: packages built with the channel's build
settings, published with tools/publish_apt.sh, and installed, upgraded and
downgraded by apt in Debian 12 and Debian 13.

    apt_channel_test.py --build-dir DIR --work-dir DIR --bundle-id ID --source DIR

Two packages, versions 0.5.0 and 0.5.1, are built from the sources in a build tree
of this test's own (through the compiler cache: only the versions differ from the
project's build), for a repository at a loopback address and a signing key that gpg
makes here. The repository is served on 127.0.0.1 by a static server in a network
namespace of this test, in which each release's root (a throwaway overlay of the
roots that tools/debian12.sh and tools/debian13.sh keep) runs apt:

- the package's own sources entry and key, as the package ships them, bring 0.5.0;
- a publication of 0.5.1 reaches it through `apt-get update && apt-get upgrade`;
- a repository signed by another key is refused, and nothing changes;
- a downgrade through apt to 0.5.0 leaves /etc/apparmor.d as 0.5.0 puts it, and a
  downgrade to the first package (whose profile was a configuration file named after
  the bundle id) leaves no profile of the newer version beside that one;
- "Enabled: no" in the sources entry stops the updates and survives an upgrade.

The roots lack the program's libraries, so the published packages are the built
ones without Depends (as apparmor_test.py installs them). The AppArmor stand-ins of
apparmor_test.py record the calls that would load or unload profiles.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import apparmor_test  # noqa: E402
from apparmor_test import PACKAGE, PROFILE, Release, Root, run, write  # noqa: E402

PORT = 8765  # in the test's own network namespace, so no other program holds it
URL = f"http://127.0.0.1:{PORT}/corvan"
SUITE, COMPONENT = "stable", "main"
SOURCES = f"/etc/apt/sources.list.d/{PACKAGE}.sources"
KEYRING = f"/usr/share/keyrings/{PACKAGE}-archive-keyring.pgp"
# apt in the roots, with no question asked and the time-outs of a loaded machine.
APT = ("DEBIAN_FRONTEND=noninteractive apt-get -q -o Acquire::Retries=0 "
       "-o Acquire::http::Timeout=60 -o Dpkg::Use-Pty=0")


# --- keys and packages ----------------------------------------------------------

class Keys:
    """A GnuPG home with one signing key, made here; its agent is stopped at close."""

    def __init__(self, directory, name):
        self.home = directory
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory, mode=0o700)
        self.env = dict(os.environ, GNUPGHOME=directory)
        self.gpg("--passphrase", "", "--quick-gen-key", f"{name} <apt@corvan.invalid>", "ed25519", "sign", "never")
        listing = self.gpg("--with-colons", "--list-secret-keys")
        self.fingerprint = next(line.split(":")[9] for line in listing.splitlines() if line.startswith("fpr:"))

    def gpg(self, *arguments):
        return run("gpg", "--batch", *arguments, env=self.env)

    def export(self, path):
        self.gpg("--yes", "--output", path, "--export", self.fingerprint)
        return path

    def close(self):
        subprocess.run(["gpgconf", "--kill", "all"], env=self.env, capture_output=True, timeout=60)


def cache_value(build_dir, name):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].rstrip("\n")
    return None


def build_channel_packages(source, project_build, build_dir, out_dir, key, versions):
    """The package of each version, built with the channel's settings in one build
    tree (reconfigured per version, so that only what the version changes is made
    again), with the project build's compilers, build type and site origin."""
    settings = [f"-D{name}={value}" for name in (
        "CMAKE_BUILD_TYPE", "CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER", "CMAKE_C_FLAGS_RELWITHDEBINFO",
        "CMAKE_CXX_FLAGS_RELWITHDEBINFO", "CORVAN_SITE_ORIGIN", "CORVAN_BUNDLE_ID")
        if (value := cache_value(project_build, name)) is not None]
    debs = {}
    for version in versions:
        # The project's compiler cache settings (tools/compiler_cache.sh), as its builds use.
        configure = ("cd \"$0\" && build=$1 && shift && . tools/compiler_cache.sh && "
                     "exec cmake -S . -B \"$build\" -G Ninja $compiler_cache \"$@\"")
        run("sh", "-c", configure, source, build_dir, *settings,
            f"-DCORVAN_VERSION={version}", f"-DCORVAN_APT_REPOSITORY={URL} {SUITE} {COMPONENT}",
            f"-DCORVAN_APT_KEY={key}", "-DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON",
            "-DCORVAN_PACKAGE_DEMO=OFF", "-DCORVAN_BENCH=OFF", "-DCORVAN_E2E=OFF", timeout=900)
        started = time.monotonic()
        run("sh", "-c", "cd \"$0\" && . tools/compiler_cache.sh && "
            "exec cmake --build \"$1\" --target corvan_package_contents -j 2",
            source, build_dir, timeout=3000)
        out = os.path.join(out_dir, version)
        shutil.rmtree(out, ignore_errors=True)
        run("cpack", "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", out,
            cwd=build_dir, timeout=1500)
        debs[version] = apparmor_test.the_deb(out)
        print(f"built {os.path.basename(debs[version])} in {time.monotonic() - started:.0f} s")
    return debs


def control_file(deb, name, work_dir):
    """The text of one control file of the package, or None."""
    control = os.path.join(work_dir, "control")
    shutil.rmtree(control, ignore_errors=True)
    run("dpkg-deb", "-e", deb, control)
    path = os.path.join(control, name)
    text = None
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
    shutil.rmtree(control)
    return text


def deb822_fields(text):
    fields = {}
    for line in text.splitlines():
        if line.strip() and not line.startswith("#"):
            key, _, value = line.partition(":")
            fields[key.strip()] = value.strip()
    return fields


def check_channel_files(deb, key, work_dir):
    """The key as apt reads it, and a deb822 sources entry that names it, which is a
    configuration file; nothing in trusted.gpg.d."""
    tree = os.path.join(work_dir, "unpacked")
    shutil.rmtree(tree, ignore_errors=True)
    run("dpkg-deb", "-x", deb, tree)
    with open(os.path.join(tree, KEYRING.lstrip("/")), "rb") as shipped, open(key, "rb") as given:
        if shipped.read() != given.read():
            raise AssertionError(f"{KEYRING} is not the key given to the build")
    with open(os.path.join(tree, SOURCES.lstrip("/")), encoding="utf-8") as f:
        fields = deb822_fields(f.read())
    architecture = run("dpkg", "--print-architecture").strip()
    expected = {"Types": "deb", "URIs": URL, "Suites": SUITE, "Components": COMPONENT,
                "Architectures": architecture, "Signed-By": KEYRING}
    if fields != expected:
        raise AssertionError(f"{SOURCES}: {fields}, expected {expected}")
    if os.path.exists(os.path.join(tree, "etc/apt/trusted.gpg.d")):
        raise AssertionError("the package puts a key in /etc/apt/trusted.gpg.d")
    conffiles = (control_file(deb, "conffiles", work_dir) or "").split()
    if conffiles != [SOURCES]:
        raise AssertionError(f"configuration files {conffiles}, expected [{SOURCES}]")
    shutil.rmtree(tree)
    # lintian takes the sources entry for the exchange's own channel (an override).
    if shutil.which("lintian"):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", deb],
                                capture_output=True, text=True, timeout=1200)
        if result.returncode != 0:
            raise AssertionError(f"lintian on the channel's package ({result.returncode}):\n{result.stdout}")
    print("channel files ok: the key, the sources entry (a configuration file), lintian")


def with_version(deb, version, work_dir):
    """The package under another version, all else as it is: a stand-in for a later
    release, which apt must refuse from a repository that another key signs."""
    tree = os.path.join(work_dir, "version-tree")
    shutil.rmtree(tree, ignore_errors=True)
    run("dpkg-deb", "-R", deb, tree)
    control = os.path.join(tree, "DEBIAN", "control")
    with open(control, encoding="utf-8") as f:
        fields = [f"Version: {version}\n" if line.startswith("Version:") else line for line in f]
    write(control, "".join(fields), 0o644)
    out = os.path.join(work_dir, f"{PACKAGE}_{version}.deb")
    run("dpkg-deb", "--root-owner-group", "-b", tree, out)
    shutil.rmtree(tree)
    return out


# --- the repository and its server ----------------------------------------------

def publish(source, repo, keys, *debs):
    run(os.path.join(source, "tools", "publish_apt.sh"), "--repo", repo, "--key", keys.fingerprint,
        "--suite", SUITE, "--component", COMPONENT, *debs, env=keys.env)


class Server:
    """A network namespace with only its loopback device, in which a static server
    serves `served` (a link that the test points at one repository tree or another)
    at URL. Stops the server and removes the namespace at close."""

    def __init__(self, work_dir):
        self.namespace = f"corvan-apt-{os.getpid()}"
        self.served = os.path.join(work_dir, "served")
        self.process = None
        run("ip", "netns", "add", self.namespace)
        try:
            run("ip", "netns", "exec", self.namespace, "ip", "link", "set", "lo", "up")
            os.makedirs(self.served)
            self.log = open(os.path.join(work_dir, "server.log"), "w", encoding="utf-8")
            self.process = subprocess.Popen(
                ["ip", "netns", "exec", self.namespace, sys.executable, "-m", "http.server",
                 "--bind", "127.0.0.1", "--directory", self.served, str(PORT)],
                stdout=self.log, stderr=subprocess.STDOUT)
            self.wait_until_serving()
        except BaseException:
            self.close()
            raise

    def wait_until_serving(self):
        probe = (f"import urllib.request; urllib.request.urlopen('http://127.0.0.1:{PORT}/', timeout=5)")
        deadline = time.monotonic() + 60
        while True:
            if self.process.poll() is not None:
                raise AssertionError(f"the static server ended ({self.process.returncode})")
            if subprocess.run(["ip", "netns", "exec", self.namespace, sys.executable, "-c", probe],
                              capture_output=True, timeout=30).returncode == 0:
                return
            if time.monotonic() > deadline:
                raise AssertionError("the static server does not answer")
            time.sleep(0.2)

    def serve(self, repo):
        """Serves the repository tree `repo` at URL from now on."""
        link = os.path.join(self.served, "corvan")
        os.symlink(repo, link + ".new")
        os.replace(link + ".new", link)

    def close(self):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=30)
            self.log.close()
        subprocess.run(["ip", "netns", "delete", self.namespace], capture_output=True, timeout=60)


# --- apt in a root --------------------------------------------------------------

class AptRoot(Root):
    """An overlay of a release's root whose apt knows only the exchange's repository
    (the roots' own Debian sources are taken away: the namespace reaches nothing
    else)."""

    def __init__(self, release, work_dir):
        super().__init__(release, work_dir, "apt")
        self.sh("rm -f /etc/apt/sources.list /etc/apt/sources.list.d/*")

    def apt(self, arguments, check=True):
        """apt-get with the AppArmor stand-ins on PATH; returns status and output."""
        # Debian 13's apt gives dpkg the PATH of DPkg::Path, not its own.
        path = f"-o DPkg::Path='{self.stand_ins}':/usr/sbin:/usr/bin:/sbin:/bin"
        code, out, err = self.sh(self.with_stand_ins(f"{APT} {path} {arguments}"), check=False)
        if check and code != 0:
            raise AssertionError(f"{self.name}: apt-get {arguments} failed ({code}):\n{out}{err}")
        return code, out + err

    def version(self):
        status = self.status() or ""
        if not status.startswith("install ok installed "):
            raise AssertionError(f"{self.name}: the package is {status!r}")
        return status.rsplit(" ", 1)[1]

    def expect_version(self, step, version):
        if self.version() != version:
            raise AssertionError(f"{self.name}, {step}: version {self.version()}, expected {version}")

    def read(self, path):
        _, text, _ = self.sh(f"cat '{path}'")
        return text


def check_release(release, server, repos, debs, first_package, bundle_id, work_dir):
    root = AptRoot(release, work_dir)
    placed = {PROFILE} if release.reads_profile else set()
    load = [f"-r -T -W {PROFILE}"] if release.reads_profile else []
    unload = [f"-R {PROFILE}"] if release.reads_profile else []
    base, loads = root.profiles(), root.directory_loads()

    # The channel as the package sets it up: its sources entry and key, as shipped.
    unpacked = os.path.join(work_dir, "channel-files")
    shutil.rmtree(unpacked, ignore_errors=True)
    run("dpkg-deb", "-x", debs["0.5.0"], unpacked)
    root.sh(f"cp '{unpacked}{SOURCES}' {SOURCES} && cp '{unpacked}{KEYRING}' {KEYRING}")
    server.serve(repos["0.5.0"])
    root.apt("update")
    root.apt(f"install -y --no-install-recommends {PACKAGE}")
    root.expect_version("install", "0.5.0")
    root.expect("install through apt", base, placed, load, loads)
    sources = root.read(SOURCES)
    _, conffiles, _ = root.sh(f"dpkg-query -W -f='${{Conffiles}}' {PACKAGE}")
    if SOURCES not in conffiles:
        raise AssertionError(f"{root.name}: dpkg does not hold {SOURCES} as a configuration file: {conffiles!r}")

    # A new version published: the next update and upgrade bring it.
    server.serve(repos["0.5.1"])
    root.apt("update")
    root.apt("upgrade -y")
    root.expect_version("upgrade", "0.5.1")
    root.expect("upgrade through apt", base, placed, load, loads)

    # Signed by another key: apt refuses the repository and keeps what it had. (apt
    # says so as a warning and ends with status 0 when it holds the repository's
    # earlier index files, which it goes on using: Debian 12's through gpgv, "NO_PUBKEY",
    # Debian 13's through sqv, "Missing key".)
    server.serve(repos["other key"])
    code, said = root.apt("update", check=False)
    if "signature verification" not in said or "The repository is not updated" not in said:
        raise AssertionError(f"{root.name}: apt did not refuse a repository that another key signs "
                             f"({code}):\n{said}")
    _, said = root.apt("upgrade -y")
    root.expect_version("after the refused repository", "0.5.1")
    _, listed, _ = root.sh(f"apt-cache madison {PACKAGE}")
    if "0.5.2" in listed:
        raise AssertionError(f"{root.name}: apt lists the version that another key signed:\n{listed}")
    root.expect("the refused repository", base, placed, [], loads)

    # Back to an earlier version: /etc/apparmor.d as that version puts it (the newer
    # one takes its profile away, the older one puts its own back).
    server.serve(repos["0.5.1"])
    root.apt("update")
    root.apt(f"install -y --allow-downgrades {PACKAGE}=0.5.0")
    root.expect_version("downgrade", "0.5.0")
    root.expect("downgrade through apt", base, placed, unload + load, loads)
    if release.reads_profile:
        root.sh(f"cmp {apparmor_test.SHIPPED} {PROFILE}")

    # The admin turns the channel off: no updates come, and the choice outlives an
    # upgrade by other means, with no copy of the file beside it.
    root.sh(f"echo 'Enabled: no' >> {SOURCES}")
    root.apt("update")
    root.apt("upgrade -y")
    root.expect_version("upgrade with the channel off", "0.5.0")
    root.dpkg("-i", debs["0.5.1"])
    root.expect_version("upgrade by hand", "0.5.1")
    if root.read(SOURCES) != sources + "Enabled: no\n":
        raise AssertionError(f"{root.name}: the upgrade changed {SOURCES}:\n{root.read(SOURCES)}")
    _, copies, _ = root.sh(f"ls {SOURCES}.* 2>/dev/null; true")
    if copies.strip():
        raise AssertionError(f"{root.name}: dpkg left {copies.split()} beside {SOURCES}")
    root.take_calls()

    # Down to the first package, which knew nothing of the newer version's profile.
    old = f"/etc/apparmor.d/{bundle_id}"
    root.dpkg("-i", first_package)
    root.expect_version("downgrade to the first package", "0.5.0")
    root.expect("downgrade to the first package", base, {old}, unload + [f"-r -T -W {old}"],
                loads and release.reads_profile)
    root.remove()
    print(f"{release}: apt install, upgrade, refused key, downgrades and Enabled: no ok")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--build-dir", "--work-dir", "--bundle-id", "--source"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    work_dir = os.path.abspath(args.work_dir)
    # The channel's build tree is kept between runs (it is this test's alone); the rest goes.
    for entry in glob.glob(os.path.join(work_dir, "*")):
        if os.path.basename(entry) != "build":
            shutil.rmtree(entry) if os.path.isdir(entry) and not os.path.islink(entry) else os.remove(entry)
    os.makedirs(work_dir, exist_ok=True)
    # The roots see the project's parent folder; the build and the work folder may lie
    # elsewhere (in /tmp, which a root sees fresh).
    binds = sorted({os.path.abspath(args.build_dir), work_dir})
    releases = [Release(12, "debian12.sh", False, args.source, binds),
                Release(13, "debian13.sh", True, args.source, binds)]
    for release in releases:
        release.make_ready()

    exchange = Keys(os.path.join(work_dir, "exchange-key"), "Corvan archive")
    other = Keys(os.path.join(work_dir, "other-key"), "Someone else")
    server = None
    try:
        key = exchange.export(os.path.join(work_dir, "archive-key.pgp"))
        built = build_channel_packages(args.source, os.path.abspath(args.build_dir),
                                       os.path.join(work_dir, "build"), os.path.join(work_dir, "debs"),
                                       key, ("0.5.0", "0.5.1"))
        check_channel_files(built["0.5.1"], key, work_dir)
        debs = {version: apparmor_test.without_dependencies(deb, work_dir) for version, deb in built.items()}
        first_package = apparmor_test.previous_package(debs["0.5.0"], work_dir, args.bundle_id)

        # The repository as it grows: 0.5.0, then 0.5.1 beside it; and a copy that
        # someone else signed, with a "0.5.2".
        repos = {name: os.path.join(work_dir, "repo-" + name.replace(" ", "-"))
                 for name in ("0.5.0", "0.5.1", "other key")}
        publish(args.source, repos["0.5.0"], exchange, debs["0.5.0"])
        shutil.copytree(repos["0.5.0"], repos["0.5.1"])
        publish(args.source, repos["0.5.1"], exchange, debs["0.5.1"])
        shutil.copytree(repos["0.5.1"], repos["other key"])
        publish(args.source, repos["other key"], other, with_version(debs["0.5.1"], "0.5.2", work_dir))

        server = Server(work_dir)
        for release in releases:
            release.wrapper = ["ip", "netns", "exec", server.namespace]
            check_release(release, server, repos, debs, first_package, args.bundle_id, work_dir)
    finally:
        if server is not None:
            server.close()
        exchange.close()
        other.close()
    for entry in glob.glob(os.path.join(work_dir, "*")):
        if os.path.basename(entry) != "build":
            shutil.rmtree(entry, ignore_errors=True) if os.path.isdir(entry) else os.remove(entry)
    print("apt channel ok")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as error:
        print(f"FAIL: {error}", file=sys.stderr)
        sys.exit(1)
