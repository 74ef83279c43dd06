#!/usr/bin/python3
"""scripts/run-wizard.sh started with sudo: it installs the packages as root, and builds and
runs the wizard as the user who called sudo, with that user's home, the session's display and
language, and a display key the user can read.

usage: run_wizard_test.py SOURCE_FOLDER

The script runs from a copy of the scripts folder whose install-deps.sh only notes who ran it
and with what; when it runs as the user it ends the script there with status 3, so nothing is
built. Root runs it without the power to write files of other users (CAP_DAC_OVERRIDE taken
from its bounding set): the kernel refuses root a write into a file of another user in /tmp
where fs.protected_regular is set, as Debian sets it, and the test holds so whatever this
machine's setting is. Exits 0 when the script behaved, 1 when not, 77 (skipped) when not run
as root or when the system has no user "nobody" to hand over to or no setpriv.
"""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile

NOTE = """#!/bin/sh
{{ id -un; printf '%s\\n' "$HOME" "${{XAUTHORITY:-}}" "${{DISPLAY:-}}" "${{LANG:-}}"
  test -r "${{XAUTHORITY:-/nonexistent}}" && cat "$XAUTHORITY"; printf '\\n--\\n'; }} >> '{log}'
[ "$(id -u)" -eq 0 ] || exit 3
"""


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if os.getuid() != 0:
        print("skipped: needs root to hand over to another user")
        return 77
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        print("skipped: no user nobody")
        return 77
    setpriv = shutil.which("setpriv")
    if not setpriv:
        print("skipped: no setpriv (util-linux)")
        return 77
    scratch = tempfile.mkdtemp(prefix="quorvane-run-wizard-")
    try:
        os.chmod(scratch, 0o755)
        scripts = os.path.join(scratch, "scripts")
        os.makedirs(scripts)
        shutil.copy(os.path.join(sys.argv[1], "scripts", "run-wizard.sh"), scripts)
        log = os.path.join(scratch, "log")
        with open(log, "w"):
            pass
        os.chmod(log, 0o666)
        with open(os.path.join(scripts, "install-deps.sh"), "w") as out:
            out.write(NOTE.format(log=log))
        for name in os.listdir(scripts):
            os.chmod(os.path.join(scripts, name), 0o755)
        # A display key only root may read, as xvfb-run under sudo leaves one.
        key = os.path.join(scratch, "root-key")
        with open(key, "w") as out:
            out.write("the display's key")
        os.chmod(key, 0o600)
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/root", "SUDO_USER": "nobody",
               "DISPLAY": ":42", "LANG": "de_DE.UTF-8", "XAUTHORITY": key}
        status = subprocess.run([setpriv, "--bounding-set=-dac_override",
                                 os.path.join(scripts, "run-wizard.sh")], env=env, cwd="/",
                                timeout=120).returncode
        with open(log) as notes:
            runs = [run.split("\n") for run in notes.read().split("\n--\n") if run.strip()]
        failures = []

        def check(condition, what):
            if not condition:
                failures.append(what)

        check(status == 3, "the user's run ended with status %s, not the 3 it gave" % status)
        check(len(runs) == 2, "install-deps.sh ran %d times, not twice: %r" % (len(runs), runs))
        if len(runs) == 2:
            (root_user, *_), (user, home, xauthority, display, lang, *content) = runs
            check(root_user == "root", "the packages were installed by %s" % root_user)
            check(user == "nobody", "the wizard's part ran as %s, not as the user" % user)
            check(home == nobody.pw_dir, "the user's part had the home %s" % home)
            check((display, lang) == (":42", "de_DE.UTF-8"),
                  "the display and the language did not reach the user: %s, %s" % (display, lang))
            check(xauthority != key and content[:1] == ["the display's key"],
                  "the user got no readable display key: %s, %r" % (xauthority, content))
            check(not os.path.exists(xauthority), "the copy of the display key was left behind")
        for failure in failures:
            print("FAILED: %s" % failure, file=sys.stderr)
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
