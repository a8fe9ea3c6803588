"""Checks of the files the program ships for the desktop: the desktop entry that makes
it the corvan:// handler and the AppStream metadata. Used on the generated files and
on those inside the Debian package.

    shipped_files.py --desktop FILE --metainfo FILE --bundle-id ID --version V --program NAME
"""
import argparse
import configparser
import subprocess
import sys
import xml.etree.ElementTree as ET

SCHEME_MIME_TYPE = "x-scheme-handler/corvan"
PRODUCT_NAME = "Corvan Rizarodu"


def run_validator(argv):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout + result.stderr


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser["Desktop Entry"]


def check_desktop_file(path, bundle_id, program):
    """desktop-file-validate passes (warnings count as faults), and the entry names
    the program as the handler of corvan URLs, passing the URL on (%u)."""
    output = run_validator(["desktop-file-validate", path])
    if output.strip():
        raise AssertionError(f"desktop-file-validate reports on {path}:\n{output}")
    if not path.endswith(f"/{bundle_id}.desktop"):
        raise AssertionError(f"the desktop file {path} is not named after the bundle id {bundle_id}")
    entry = desktop_entry(path)
    expected = {
        "Type": "Application",
        "Name": PRODUCT_NAME,
        "Exec": f"{program} %u",
        "Icon": bundle_id,
        "Terminal": "false",
        "StartupWMClass": program,
    }
    for key, value in expected.items():
        if entry.get(key) != value:
            raise AssertionError(f"{path}: {key}={entry.get(key)!r}, expected {value!r}")
    mime_types = [m for m in entry.get("MimeType", "").split(";") if m]
    if SCHEME_MIME_TYPE not in mime_types:
        raise AssertionError(f"{path}: MimeType {mime_types} does not declare {SCHEME_MIME_TYPE}")


def check_metainfo(path, bundle_id, version, program):
    """appstreamcli validate passes (pedantic notes aside), and the component is the
    desktop application of the bundle id at this version."""
    run_validator(["appstreamcli", "validate", "--no-net", path])
    root = ET.parse(path).getroot()
    found = {
        "type": root.get("type"),
        "id": root.findtext("id"),
        "name": root.findtext("name"),
        "launchable": root.findtext("launchable[@type='desktop-id']"),
        "binary": root.findtext("provides/binary"),
        "mediatype": root.findtext("provides/mediatype"),
        "release": [r.get("version") for r in root.findall("releases/release")][:1],
    }
    expected = {
        "type": "desktop-application",
        "id": bundle_id,
        "name": PRODUCT_NAME,
        "launchable": f"{bundle_id}.desktop",
        "binary": program,
        "mediatype": SCHEME_MIME_TYPE,
        "release": [version],
    }
    if found != expected:
        raise AssertionError(f"{path}: metadata {found}, expected {expected}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--desktop", "--metainfo", "--bundle-id", "--version", "--program"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    check_desktop_file(args.desktop, args.bundle_id, args.program)
    check_metainfo(args.metainfo, args.bundle_id, args.version, args.program)
    print(f"ok: {args.desktop}, {args.metainfo}")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as error:
        print(f"FAIL: {error}", file=sys.stderr)
        sys.exit(1)
