#!/usr/bin/env python3
"""Runs one end-to-end test module against a built program.

usage: run_e2e.py --program BUILD/corvan-exchange --build-dir BUILD --demo-dir DEMO
                  [--origin URL] [--bundle-id ID] [--timeout SECONDS] [--private-network]
                  [--gpu] [--next-program PROGRAM --versions VERSION NEXT_VERSION] MODULE

With --private-network the module runs in a network namespace of its own (see
private_network.py), so that modules can run side by side on the same fixed ports.
With --gpu it runs where /dev/dri holds a render node, so that the program takes the
web engine's GPU path (see render_node.py); its logs go to e2e-work/gpu-MODULE.
"""
import argparse
import os
import shutil
import signal
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness  # noqa: E402
import private_network  # noqa: E402
import render_node  # noqa: E402


def _time_is_up(_signum, _frame):
    # KeyboardInterrupt is the one exception that unittest lets through and stops on;
    # the harness then stops every process it started at exit.
    raise KeyboardInterrupt("the end-to-end module ran out of time")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--demo-dir", required=True)
    parser.add_argument("--origin", default=harness.CONFIG["origin"])
    parser.add_argument("--bundle-id", default=harness.CONFIG["bundle_id"])
    parser.add_argument("--other-port", type=int, default=harness.CONFIG["other_port"],
                        help="port of the foreign origin on 127.0.0.1")
    parser.add_argument("--timeout", type=int, default=1200)
    parser.add_argument("--private-network", action="store_true",
                        help="run in a network namespace of its own (needs CAP_SYS_ADMIN)")
    parser.add_argument("--gpu", action="store_true",
                        help="run on the web engine's GPU path: a render node in a mount "
                             "namespace of its own (needs CAP_SYS_ADMIN)")
    parser.add_argument("--next-program", help="the same program built with a later version")
    parser.add_argument("--versions", nargs=2, metavar=("VERSION", "NEXT_VERSION"),
                        help="the versions of --program and --next-program")
    parser.add_argument("module")
    parser.add_argument("tests", nargs="*", help="optional Class.test names")
    options = parser.parse_args()

    missing = [tool for tool in ("Xvfb", "openbox", "xdotool", "wmctrl", "xprop", "xwininfo",
                                 "dbus-run-session") if shutil.which(tool) is None]
    if missing:
        sys.exit(f"missing tools: {', '.join(missing)} (run tools/setup.sh)")
    if not os.access(options.program, os.X_OK):
        sys.exit(f"no program at {options.program}")

    if options.private_network:
        # Before any thread, socket or child exists: all of them inherit it.
        private_network.enter()
    if options.gpu:
        render_node.enter()
    run_name = ("gpu-" if options.gpu else "") + options.module
    harness.CONFIG.update(
        program=os.path.abspath(options.program),
        build_dir=os.path.abspath(options.build_dir),
        work_dir=os.path.join(os.path.abspath(options.build_dir), "e2e-work", run_name),
        demo_dir=os.path.abspath(options.demo_dir),
        origin=options.origin,
        bundle_id=options.bundle_id,
        other_port=options.other_port,
        private_network=options.private_network,
        gpu=options.gpu,
        next_program=options.next_program and os.path.abspath(options.next_program),
        versions=options.versions,
    )
    signal.signal(signal.SIGALRM, _time_is_up)
    signal.alarm(options.timeout)

    module = __import__(options.module)
    loader = unittest.TestLoader()
    if options.tests:
        suite = loader.loadTestsFromNames(options.tests, module)
    else:
        suite = loader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)


if __name__ == "__main__":
    main()
