"""The program's AppArmor profile and the package's maintainer scripts, with the real
AppArmor parsers: Debian 12's (AppArmor 3.0) and Debian 13's (AppArmor 4.1), each in
a Debian root kept by tools/debian12.sh and tools/debian13.sh.

    apparmor_test.py --out DIR --build-dir DIR --work-dir DIR --bundle-id ID --source DIR

The package is installed, upgraded and removed with dpkg in overlays of those roots,
which are thrown away afterwards. AppArmor reads every file in /etc/apparmor.d at
boot (apparmor.service), and one that its parser rejects fails the service; so
wherever the parser rejects the profile, nothing of the package's may be left there,
and the parser run over the whole directory, as apparmor.service runs it, must pass
after each step exactly when it passed before. Where it reads the profile, the
profile is there and loaded. No kernel here loads profiles: aa-enabled is a stand-in
that says AppArmor is on (or off), and a stand-in apparmor_parser on PATH records the
calls that would load or unload a profile and has the real parser read the profile
instead.

The package before this one (version 0.5.0 as first packaged: the profile a
configuration file named after the bundle id, installed on every system) is remade
from the built package with the maintainer scripts and profile it had, kept in
previous/.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = "corvan-exchange"
PROGRAM = f"/usr/bin/{PACKAGE}"
PROFILE_NAME = "usr.bin.corvan-exchange"  # after the program's path, whatever the bundle id
SHIPPED = f"/usr/share/{PACKAGE}/apparmor/{PROFILE_NAME}"
PROFILE = f"/etc/apparmor.d/{PROFILE_NAME}"
APT_LOCK = "/var/lib/apt/corvan-apt.lock"


def run(*argv, **kwargs):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=kwargs.pop("timeout", 600), **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def profile_name(executable):
    """The name of the profile of the program at `executable`, also its file name."""
    return executable.lstrip("/").replace("/", ".")


def shipped_profile(prefix):
    """Where an install to `prefix` puts the profile of its program."""
    return f"{prefix}/share/{PACKAGE}/apparmor/{profile_name(prefix + '/bin/' + PACKAGE)}"


def check_profile_text(path, executable):
    """The profile in the form Ubuntu gives such programs: it attaches to the program's
    executable (the process that starts the web engine's sandbox; the module runs in
    it), confines nothing, grants user namespaces and takes local additions."""
    name = profile_name(executable)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    rules = [line.strip() for line in text.splitlines() if line.strip() and not line.lstrip().startswith("#")]
    expected = [
        "abi <abi/4.0>,",
        "include <tunables/global>",
        f'profile "{name}" "{executable}" flags=(unconfined) {{',
        "userns,",
        f"include if exists <local/{name}>",
        "}",
    ]
    if rules != expected:
        raise AssertionError(f"{path}: rules {rules}, expected {expected}")
    if os.path.basename(path) != name:
        raise AssertionError(f"{path} is not named {name}")
    if os.stat(path).st_mode & 0o777 != 0o644:
        raise AssertionError(f"{path}: mode {oct(os.stat(path).st_mode & 0o777)}, expected 0o644")


def check_with_own_parser(path):
    """This machine's parser (tools/setup.sh installs AppArmor) reads the profile, or,
    where it lacks AppArmor 4.0's ABI, rejects it for that alone."""
    parser = shutil.which("apparmor_parser", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    if parser is None:
        raise AssertionError("no apparmor_parser: tools/setup.sh installs the package apparmor")
    result = subprocess.run([parser, "--skip-kernel-load", "--skip-cache", path],
                            capture_output=True, text=True, timeout=120)
    if os.path.exists("/etc/apparmor.d/abi/4.0"):
        if result.returncode != 0:
            raise AssertionError(f"{parser} rejects {path}:\n{result.stderr}")
    elif result.returncode == 0 or "abi/4.0" not in result.stderr:
        raise AssertionError(f"{parser}, without AppArmor 4.0's ABI, should reject {path} for it "
                             f"({result.returncode}):\n{result.stderr}")


class Release:
    """A Debian root with its AppArmor parser."""

    def __init__(self, number, script, reads_profile, source, binds):
        self.number = number
        self.script = os.path.join(source, "tools", script)
        self.reads_profile = reads_profile
        # The root sees the project's parent folder; the build's files may lie
        # anywhere (a build directory in /tmp is a fresh /tmp in the root).
        self.binds = ":".join(binds)
        # What the root's commands run under, such as `ip netns exec NAME`.
        self.wrapper = []

    def __str__(self):
        return f"Debian {self.number}"

    def sh(self, command, overlay=None, env=None, check=True, timeout=600):
        """Runs a shell command in the root (in the overlay DIR, if given); returns
        its status, standard output and standard error."""
        outer = dict(os.environ)
        outer.pop("CORVAN_DEBIAN_OVERLAY", None)
        outer["CORVAN_DEBIAN_BIND"] = self.binds
        if overlay:
            outer["CORVAN_DEBIAN_OVERLAY"] = overlay
        exports = "".join(f"export {k}='{v}'; " for k, v in (env or {}).items())
        result = subprocess.run(self.wrapper + [self.script, "sh", "-c", exports + command],
                                env=outer, capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"{self}: {command} failed ({result.returncode}):\n"
                                 f"{result.stdout}{result.stderr}")
        return result.returncode, result.stdout, result.stderr

    def make_ready(self):
        """The root exists (made when missing) and has AppArmor's parser, installed
        under the lock that guards the kept root's packages."""
        # Waits for dpkg's own lock too, which a set-up run may hold without ours.
        apt = "DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1800"
        install = f"{apt} install -y -q --no-install-recommends apparmor"
        install = f"{install} || {{ {apt} update -q && {install}; }}"
        self.sh(f'command -v apparmor_parser >/dev/null || flock {APT_LOCK} sh -c "{install}"', timeout=3000)
        _, version, _ = self.sh("apparmor_parser --version")
        print(f"{self}: {version.splitlines()[0]}")


# --- the packages -----------------------------------------------------------

def the_deb(out_dir):
    debs = glob.glob(os.path.join(out_dir, "*.deb"))
    if len(debs) != 1:
        raise AssertionError(f"expected one .deb in {out_dir}, found {debs}")
    return debs[0]


def configure(template, values):
    with open(template, encoding="utf-8") as f:
        text = f.read()
    for key, value in values.items():
        text = text.replace(f"@{key}@", value)
    return text


def write(path, text, mode):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, mode)


def without_dependencies(deb, work_dir):
    """The package with no Depends or Recommends: the roots lack the program's
    libraries, which its maintainer scripts do not need, and dpkg defers the
    triggers of a package whose dependencies are not there. All else is as built."""
    tree = os.path.join(work_dir, "package-tree")
    run("dpkg-deb", "-R", deb, tree)
    control = os.path.join(tree, "DEBIAN", "control")
    with open(control, encoding="utf-8") as f:
        fields = [line for line in f if not line.startswith(("Depends:", "Recommends:"))]
    write(control, "".join(fields), 0o644)
    out = os.path.join(work_dir, os.path.basename(deb))
    run("dpkg-deb", "--root-owner-group", "-b", tree, out)
    shutil.rmtree(tree)
    return out


def previous_package(deb, work_dir, bundle_id):
    """The built package as the version before this one shipped it: the same program,
    with the profile as the configuration file /etc/apparmor.d/<bundle id> and the
    maintainer scripts of then."""
    tree = os.path.join(work_dir, "previous-tree")
    run("dpkg-deb", "-R", deb, tree)
    control = os.path.join(tree, "DEBIAN")
    for name in ("preinst", "postinst", "postrm", "triggers"):
        if os.path.exists(os.path.join(control, name)):
            os.remove(os.path.join(control, name))
    shutil.rmtree(os.path.join(tree, os.path.dirname(SHIPPED).lstrip("/")))
    with open(os.path.join(control, "md5sums"), encoding="utf-8") as f:
        sums = [line for line in f if os.path.dirname(SHIPPED).lstrip("/") not in line]
    write(os.path.join(control, "md5sums"), "".join(sums), 0o644)
    values = {"CORVAN_RESOLVED_BUNDLE_ID": bundle_id, "CORVAN_PRODUCT_NAME": "Corvan Rizarodu",
              "CORVAN_APPARMOR_EXECUTABLE": PROGRAM}
    previous = os.path.join(HERE, "previous")
    for script in ("postinst", "postrm"):
        write(os.path.join(control, script), configure(os.path.join(previous, f"{script}.in"), values), 0o755)
    conffiles = os.path.join(control, "conffiles")
    kept = ""
    if os.path.exists(conffiles):
        with open(conffiles, encoding="utf-8") as f:
            kept = f.read()
    write(conffiles, kept + f"/etc/apparmor.d/{bundle_id}\n", 0o644)
    write(os.path.join(tree, "etc/apparmor.d", bundle_id),
          configure(os.path.join(previous, "profile.in"), values), 0o644)
    out = os.path.join(work_dir, "previous.deb")
    run("dpkg-deb", "--root-owner-group", "-b", tree, out)
    shutil.rmtree(tree)
    return out


def check_control_files(deb, work_dir):
    """No configuration file but the apt channel's sources entry (where the build has
    the channel): the profile is put in place by postinst, not by dpkg; the trigger
    watches AppArmor's ABI files."""
    control = os.path.join(work_dir, "control")
    run("dpkg-deb", "-e", deb, control)
    if os.path.exists(os.path.join(control, "conffiles")):
        with open(os.path.join(control, "conffiles"), encoding="utf-8") as f:
            listed = f.read().split()
        if listed not in ([], [f"/etc/apt/sources.list.d/{PACKAGE}.sources"]):
            raise AssertionError(f"the package has configuration files: {listed}")
    with open(os.path.join(control, "triggers"), encoding="utf-8") as f:
        triggers = [line.split() for line in f if line.strip() and not line.startswith("#")]
    if triggers != [["interest-noawait", "/etc/apparmor.d/abi"]]:
        raise AssertionError(f"triggers: {triggers}")
    shutil.rmtree(control)


# --- the profile through each parser ----------------------------------------

def check_parsers(releases, deb, build_dir, work_dir):
    """Debian 12's parser rejects the profile for its AppArmor 4.0 ABI; Debian 13's
    reads it, as one profile named after the program's path: the package's, and the
    one that `cmake --install` writes for a prefix whose path has a space."""
    unpacked = os.path.join(work_dir, "unpacked")
    run("dpkg-deb", "-x", deb, unpacked)
    home_prefix = os.path.join(work_dir, "home dir", ".local")
    run("cmake", "--install", build_dir, "--prefix", home_prefix)
    profiles = {os.path.join(unpacked, SHIPPED.lstrip("/")): PROFILE_NAME,
                shipped_profile(home_prefix): profile_name(f"{home_prefix}/bin/{PACKAGE}")}
    for release in releases:
        for profile, name in profiles.items():
            status, _, said = release.sh(f"apparmor_parser --skip-kernel-load --skip-cache '{profile}'",
                                         check=False)
            if release.reads_profile:
                if status != 0:
                    raise AssertionError(f"{release}'s parser rejects {profile}:\n{said}")
                _, names, _ = release.sh(f"apparmor_parser --names '{profile}'")
                if names.splitlines() != [name]:
                    raise AssertionError(f"{release}'s parser finds the profiles {names.splitlines()} "
                                         f"in {profile}, expected [{name}]")
            elif status == 0 or "abi/4.0" not in said:
                raise AssertionError(f"{release}'s parser should reject {profile} for its ABI "
                                     f"({status}):\n{said}")
        print(f"{release}: the parser {'reads' if release.reads_profile else 'rejects'} the profiles")
    shutil.rmtree(unpacked)
    shutil.rmtree(os.path.dirname(home_prefix))


# --- the maintainer scripts in a throwaway root ------------------------------

RECORDING_PARSER = """#!/bin/sh
# AppArmor's parser, except that a call that would load or unload a profile is
# recorded and only reads the profile (no kernel here takes profiles).
real_path=${PATH#*:}
case " $* " in
    *" --skip-kernel-load "*|*" -Q "*|*" --names "*|*" -N "*|*" --version "*|*" -V "*) ;;
    *)
        echo "$*" >> "$CORVAN_PARSER_CALLS"
        for last; do :; done
        PATH=$real_path exec apparmor_parser --skip-kernel-load --skip-cache "$last" ;;
esac
PATH=$real_path exec apparmor_parser "$@"
"""


class Root:
    """An overlay of a release's root for one case: what dpkg does there is thrown
    away with it."""

    def __init__(self, release, work_dir, name, apparmor_on=True):
        self.release = release
        self.dir = os.path.join(work_dir, f"debian{release.number}-{name}")
        shutil.rmtree(self.dir, ignore_errors=True)
        self.stand_ins = os.path.join(self.dir, "stand-ins")
        os.makedirs(self.stand_ins)
        write(os.path.join(self.stand_ins, "aa-enabled"), f"#!/bin/sh\nexit {0 if apparmor_on else 1}\n", 0o755)
        write(os.path.join(self.stand_ins, "apparmor_parser"), RECORDING_PARSER, 0o755)
        self.calls = os.path.join(self.dir, "parser-calls")
        self.name = f"{release}, {name}"

    def sh(self, command, check=True):
        return self.release.sh(command, overlay=os.path.join(self.dir, "overlay"), check=check,
                               env={"CORVAN_PARSER_CALLS": self.calls})

    def dpkg(self, *arguments, stand_ins=True):
        """dpkg, with the stand-ins on PATH unless told otherwise."""
        self.sh(self.with_stand_ins(f"dpkg {' '.join(arguments)}") if stand_ins else f"dpkg {' '.join(arguments)}")

    def with_stand_ins(self, command):
        """The shell command with the stand-ins first on PATH (as apt passes PATH on
        to dpkg, and dpkg to the maintainer scripts)."""
        return f"PATH='{self.stand_ins}':$PATH; export PATH; {command}"

    def status(self):
        """dpkg's status and version of the package, or None where it is unknown."""
        code, out, _ = self.sh(f"dpkg-query -W -f='${{Status}} ${{Version}}' {PACKAGE}", check=False)
        return out.strip() if code == 0 else None

    def profiles(self):
        """Every path below /etc/apparmor.d."""
        _, listing, _ = self.sh("find /etc/apparmor.d -mindepth 1 | sort")
        return set(listing.split("\n")) - {""}

    def directory_loads(self):
        """Whether the parser reads the whole of /etc/apparmor.d, as apparmor.service
        loads it at boot (with -Q: no kernel takes the profiles)."""
        status, _, _ = self.sh("apparmor_parser --skip-kernel-load --skip-cache /etc/apparmor.d", check=False)
        return status == 0

    def take_calls(self):
        """The load and unload calls made since the last look."""
        if not os.path.exists(self.calls):
            return []
        with open(self.calls, encoding="utf-8") as f:
            calls = f.read().splitlines()
        os.remove(self.calls)
        return calls

    def expect(self, step, before, added, calls, loads):
        """After a step: the paths below /etc/apparmor.d are those of `before` and
        `added`, the parser calls are `calls`, and the directory loads as it did
        before."""
        found = self.profiles()
        if found != before | added:
            raise AssertionError(f"{self.name}, {step}: /etc/apparmor.d gained {sorted(found - before)} "
                                 f"and lost {sorted(before - found)}; expected to gain {sorted(added)}")
        made = self.take_calls()
        if made != calls:
            raise AssertionError(f"{self.name}, {step}: load and unload calls {made}, expected {calls}")
        if self.directory_loads() != loads:
            raise AssertionError(f"{self.name}, {step}: the parser {'rejects' if loads else 'reads'} "
                                 f"/etc/apparmor.d, which it {'read' if loads else 'rejected'} before")

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def check_install_and_remove(release, deb, work_dir):
    """Install, remove, purge; with AppArmor on and off."""
    for apparmor_on in (True, False):
        root = Root(release, work_dir, "install" + ("" if apparmor_on else "-off"), apparmor_on)
        before, loads = root.profiles(), root.directory_loads()
        placed = {PROFILE} if release.reads_profile else set()
        load = [f"-r -T -W {PROFILE}"] if release.reads_profile and apparmor_on else []
        unload = [f"-R {PROFILE}"] if release.reads_profile and apparmor_on else []
        root.dpkg("-i", deb)
        root.expect("install", before, placed, load, loads)
        if placed:
            root.sh(f"cmp {SHIPPED} {PROFILE} && test \"$(stat -c %a {PROFILE})\" = 644")
        # Again, as apt does for a reinstall: still one profile, loaded again.
        root.dpkg("-i", deb)
        root.expect("reinstall", before, placed, load, loads)
        root.dpkg("-r", PACKAGE)
        root.expect("remove", before, set(), unload, loads)
        root.dpkg("-P", PACKAGE)
        root.expect("purge", before, set(), [], loads)
        root.remove()
    print(f"{release}: install, reinstall, remove and purge ok")


def check_upgrade(release, deb, previous, bundle_id, work_dir):
    """From the previous package, whose profile was a configuration file named after
    the bundle id: that file goes (kept as .dpkg-bak where the admin changed it, as
    dpkg keeps changed configuration files, which AppArmor passes over), is taken
    out of the kernel, and leaves one profile for the program."""
    old = f"/etc/apparmor.d/{bundle_id}"
    for changed in (False, True):
        root = Root(release, work_dir, "upgrade" + ("-changed" if changed else ""))
        before, loads = root.profiles(), root.directory_loads()
        root.dpkg("-i", previous)
        previous_loads = [f"-r -T -W {old}"]
        # The fault this package fixes: the previous one breaks apparmor.service here.
        root.expect("the previous package", before, {old}, previous_loads, loads and release.reads_profile)
        if changed:
            root.sh(f"echo '# changed by the admin' >> {old}")
        root.dpkg("-i", deb)
        set_aside = old + (".dpkg-backup" if changed else ".dpkg-remove")
        calls = [f"-R {set_aside}"] + ([f"-r -T -W {PROFILE}"] if release.reads_profile else [])
        kept = {old + ".dpkg-bak"} if changed else set()
        placed = {PROFILE} if release.reads_profile else set()
        root.expect("upgrade", before, placed | kept, calls, loads)
        root.dpkg("-P", PACKAGE)
        root.expect("purge", before, set(), [f"-R {PROFILE}"] if release.reads_profile else [], loads)
        root.remove()
    print(f"{release}: upgrade from the previous package ok")


def check_disabled(release, deb, work_dir):
    """A profile that the admin disabled (a link in disable/, as aa-disable makes) is
    put in place but not loaded, and the link stays the admin's."""
    root = Root(release, work_dir, "disabled")
    disabled = f"/etc/apparmor.d/disable/{PROFILE_NAME}"
    root.sh(f"ln -s {PROFILE} {disabled}")
    before, loads = root.profiles(), root.directory_loads()
    root.dpkg("-i", deb)
    root.expect("install", before, {PROFILE}, [], loads)
    root.dpkg("-P", PACKAGE)
    root.expect("purge", before, set(), [f"-R {PROFILE}"], loads)
    root.remove()
    print(f"{release}: a disabled profile stays unloaded")


# Shell steps, run in the same namespace as the dpkg call after them, that leave
# /etc/apparmor.d unwritable (its mounts go with the namespace) or AppArmor broken.
READ_ONLY = "mount --bind /etc/apparmor.d /etc/apparmor.d && mount -o remount,bind,ro /etc/apparmor.d"
# A small file system with the directory's files, filled up to the last byte.
FULL = ("cp -a /etc/apparmor.d /tmp/apparmor.d && mount -t tmpfs -o size=16m tmpfs /etc/apparmor.d && "
        "cp -a /tmp/apparmor.d/. /etc/apparmor.d/ && "
        "{ dd if=/dev/zero of=/etc/apparmor.d/filler bs=4k >/dev/null 2>&1; "
        "dd if=/dev/zero of=/etc/apparmor.d/filler2 bs=1 >/dev/null 2>&1; true; }")
# A parser that crashes at every call, as a broken install of AppArmor would.
BROKEN_PARSER = "#!/bin/sh\nkill -SEGV $$\n"


def check_unwritable(release, deb, previous, work_dir):
    """Where /etc/apparmor.d cannot be written (read-only, or full) or AppArmor's
    parser is broken, dpkg's install, upgrade and removal still succeed, leave the
    package configured (or removed), /etc/apparmor.d as it was and no half-written
    file behind."""
    unload = [f"-R {PROFILE}"] if release.reads_profile else []
    cases = [
        # name, installed first, the step's set-up, dpkg's arguments, status after,
        # parser calls (the previous package's profile, a configuration file, stays
        # the program's one profile)
        ("install, read-only", None, READ_ONLY, f"-i {deb}", "install ok installed", []),
        ("install, full", None, FULL, f"-i {deb}", "install ok installed", []),
        ("upgrade, read-only", previous, READ_ONLY, f"-i {deb}", "install ok installed", []),
        ("remove, read-only", deb, READ_ONLY, f"-r {PACKAGE}", "deinstall ok config-files", unload),
        ("reinstall, broken parser", deb, 'PATH="$BROKEN:$PATH"', f"-i {deb}", "install ok installed", []),
    ]
    for name, first, set_up, arguments, status, calls in cases:
        root = Root(release, work_dir, "unwritable")
        broken = os.path.join(root.dir, "broken")
        write(os.path.join(broken, "apparmor_parser"), BROKEN_PARSER, 0o755)
        if first:
            root.dpkg("-i", first)
            root.take_calls()
        before, loads = root.profiles(), root.directory_loads()
        # dpkg's status, then whatever is half-written in the directory as dpkg left it.
        _, said, _ = root.sh(root.with_stand_ins(
            f"export BROKEN='{broken}'; {set_up} && {{ dpkg {arguments}; echo \"dpkg: $?\"; "
            "find /etc/apparmor.d -name '*.dpkg-new' -o -name '*.dpkg-tmp'; }"))
        lines = said.splitlines()
        if "dpkg: 0" not in lines:
            raise AssertionError(f"{root.name}, {name}: dpkg {arguments} failed:\n{said}")
        left = lines[lines.index("dpkg: 0") + 1:]
        if left:
            raise AssertionError(f"{root.name}, {name}: half-written files left: {left}")
        if not (root.status() or "").startswith(status):
            raise AssertionError(f"{root.name}, {name}: the package is {root.status()!r}, expected {status!r}")
        root.expect(name, before, set(), calls, loads)
        root.remove()
    print(f"{release}: read-only and full /etc/apparmor.d, broken parser ok")


def check_apparmor_installed_later(release, deb, work_dir):
    """Without AppArmor nothing is put in place; when AppArmor comes (installed, or
    upgraded to a release that reads the profile), its ABI files trigger the package,
    which then puts the profile in place."""
    root = Root(release, work_dir, "later")
    root.sh("apt-get install -y -q --no-install-recommends --reinstall --download-only apparmor >/dev/null 2>&1 "
            "|| { apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends --reinstall "
            "--download-only apparmor >/dev/null; }")
    root.sh("dpkg --force-depends -P apparmor")
    before = root.profiles()
    root.dpkg("-i", deb, stand_ins=False)
    found = root.profiles()
    if found != before:
        raise AssertionError(f"{root.name}: without AppArmor /etc/apparmor.d gained {sorted(found - before)}")
    root.dpkg("-i", "/var/cache/apt/archives/apparmor_*.deb", stand_ins=False)
    found = root.profiles()
    if PROFILE not in found:
        raise AssertionError(f"{root.name}: AppArmor installed afterwards, yet {PROFILE} is not there")
    if not root.directory_loads():
        raise AssertionError(f"{root.name}: the parser rejects /etc/apparmor.d")
    root.remove()
    print(f"{release}: AppArmor installed after the package triggers it")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--out", "--build-dir", "--work-dir", "--bundle-id", "--source"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    deb = os.path.abspath(the_deb(args.out))
    # Absolute: the roots see the same paths, and dpkg runs its scripts in /.
    args.work_dir = os.path.abspath(args.work_dir)
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    binds = sorted({os.path.abspath(path) for path in (args.build_dir, args.work_dir, os.path.dirname(deb))})
    releases = [Release(12, "debian12.sh", False, args.source, binds),
                Release(13, "debian13.sh", True, args.source, binds)]
    for release in releases:
        release.make_ready()
    check_control_files(deb, args.work_dir)
    check_parsers(releases, deb, args.build_dir, args.work_dir)
    deb = without_dependencies(deb, args.work_dir)
    previous = previous_package(deb, args.work_dir, args.bundle_id)
    for release in releases:
        check_install_and_remove(release, deb, args.work_dir)
        check_upgrade(release, deb, previous, args.bundle_id, args.work_dir)
    reads = next(r for r in releases if r.reads_profile)
    check_disabled(reads, deb, args.work_dir)
    check_unwritable(reads, deb, previous, args.work_dir)
    check_apparmor_installed_later(reads, deb, args.work_dir)
    shutil.rmtree(args.work_dir, ignore_errors=True)
    print("AppArmor ok")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as error:
        print(f"FAIL: {error}", file=sys.stderr)
        sys.exit(1)
