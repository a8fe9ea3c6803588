"""The apt channel's build settings: none, or a repository and its key, checked at
configure time; with them the key as apt reads it and a deb822 sources entry.

    apt_settings_test.py --work-dir DIR
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.join(HERE, "apt_settings")
REPOSITORY = "https://apt.example.com/corvan stable main"


def configure(work_dir, repository, key):
    build = os.path.join(work_dir, "build")
    shutil.rmtree(build, ignore_errors=True)
    result = subprocess.run(["cmake", "-S", PROJECT, "-B", build, f"-DCORVAN_APT_REPOSITORY={repository}",
                             f"-DCORVAN_APT_KEY={key}"], capture_output=True, text=True, timeout=300)
    # CMake wraps its messages; joined again for the look-up.
    said = " ".join((result.stdout + result.stderr).split())
    return result.returncode, said, build


def make_keys(work_dir):
    """A public key (binary and armoured), its secret key, and a file that is no key."""
    home = os.path.join(work_dir, "gnupg")
    os.makedirs(home, mode=0o700)
    env = dict(os.environ, GNUPGHOME=home)
    gpg = ["gpg", "--batch", "--quiet"]
    try:
        subprocess.run(gpg + ["--passphrase", "", "--quick-gen-key", "Test <apt@corvan.invalid>",
                              "ed25519", "sign", "never"], env=env, check=True, capture_output=True, timeout=120)
        keys = {}
        for name, arguments in (("public.pgp", ["--export"]), ("public.asc", ["--armor", "--export"]),
                                ("secret.asc", ["--armor", "--export-secret-keys"])):
            keys[name] = os.path.join(work_dir, name)
            subprocess.run(gpg + ["--output", keys[name]] + arguments, env=env, check=True,
                           capture_output=True, timeout=120)
    finally:
        subprocess.run(["gpgconf", "--kill", "all"], env=env, capture_output=True, timeout=60)
    keys["not a key"] = os.path.join(work_dir, "not-a-key.txt")
    with open(keys["not a key"], "w", encoding="utf-8") as f:
        f.write("hello\n")
    return keys


def agent_of(pid, work_dir):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv = f.read().decode(errors="replace").split("\0")
    except OSError:
        return False
    return os.path.basename(argv[0]) == "gpg-agent" and any(work_dir in a for a in argv)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    work_dir = os.path.abspath(args.work_dir)
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    keys = make_keys(work_dir)
    public = keys["public.pgp"]

    refused = [
        # repository, key, what the message must say
        (REPOSITORY, "", "CORVAN_APT_KEY is not"),
        ("", public, "CORVAN_APT_REPOSITORY is not"),
        ("https://apt.example.com stable", public, "is not \"URL SUITE COMPONENT\""),
        ("https://apt.example.com stable main extra", public, "is not \"URL SUITE COMPONENT\""),
        ("ftp://apt.example.com stable main", public, "is not \"URL SUITE COMPONENT\""),
        ("https://apt.example.com/?q=1 stable main", public, "is not \"URL SUITE COMPONENT\""),
        ("https://user@apt.example.com stable main", public, "is not \"URL SUITE COMPONENT\""),
        ("https://apt.example.com stable/ main", public, "is not \"URL SUITE COMPONENT\""),
        (REPOSITORY, os.path.join(work_dir, "missing.pgp"), "no such file"),
        (REPOSITORY, keys["not a key"], "is not an OpenPGP public key"),
        (REPOSITORY, keys["secret.asc"], "holds a secret key"),
    ]
    for repository, key, message in refused:
        code, said, _ = configure(work_dir, repository, key)
        if code == 0 or message not in said:
            raise AssertionError(f"{repository!r} with key {key!r}: configure ended {code}, "
                                 f"expected a failure that says {message!r}:\n{said}")
    print(f"{len(refused)} wrong settings refused")
    # gpg's look at a secret key starts no agent that would outlive the configure step.
    left = [pid for pid in os.listdir("/proc") if pid.isdigit() and agent_of(pid, work_dir)]
    if left:
        raise AssertionError(f"configure left gpg-agent processes {left} for {work_dir}")

    code, said, build = configure(work_dir, "", "")
    with open(os.path.join(build, "channel.txt"), encoding="utf-8") as f:
        if code != 0 or f.read().strip() != "OFF":
            raise AssertionError(f"no settings should give no channel ({code}):\n{said}")

    with open(public, "rb") as f:
        binary = f.read()
    architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                                  check=True, timeout=60).stdout.strip()
    for key in (public, keys["public.asc"]):
        code, said, build = configure(work_dir, f"  {REPOSITORY}  ", key)
        if code != 0:
            raise AssertionError(f"the channel with {key} should configure:\n{said}")
        apt = os.path.join(build, "packaging", "apt")
        # apt reads keyrings named *.pgp in OpenPGP's binary form.
        with open(os.path.join(apt, "corvan-exchange-archive-keyring.pgp"), "rb") as f:
            if f.read() != binary:
                raise AssertionError(f"the keyring made from {key} is not the binary public key")
        with open(os.path.join(apt, "corvan-exchange.sources"), encoding="utf-8") as f:
            fields = [line for line in f.read().splitlines() if line and not line.startswith("#")]
        expected = ["Types: deb", "URIs: https://apt.example.com/corvan", "Suites: stable", "Components: main",
                    f"Architectures: {architecture}",
                    "Signed-By: /usr/share/keyrings/corvan-exchange-archive-keyring.pgp"]
        if fields != expected:
            raise AssertionError(f"sources entry {fields}, expected {expected}")
        # Nothing of gpg's working keyring is left in the build tree.
        if sorted(os.listdir(apt)) != ["corvan-exchange-archive-keyring.pgp", "corvan-exchange.sources"]:
            raise AssertionError(f"left in {apt}: {sorted(os.listdir(apt))}")
    shutil.rmtree(work_dir, ignore_errors=True)
    print("apt channel settings ok")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as error:
        print(f"FAIL: {error}", file=sys.stderr)
        sys.exit(1)
