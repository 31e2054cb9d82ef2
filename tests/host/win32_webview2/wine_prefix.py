"""A fresh Wine prefix on an Xvfb display of its own, for tests of Windows programs.

Fresh, so nothing one test writes into the registry or the user's folders
reaches another; its own display, found with -displayfd, so tests running at
once never race for a display number.
"""

import os
import shutil
import subprocess
import tempfile
import time


def win_path(path: str) -> str:
    """The path as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_until(check, timeout: float, what: str):
    """check()'s first true value: the programs under Wine answer in their own time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class WineSession:
    """Xvfb and a booted prefix in a new folder under PLENORA_WINE_WORK (or the
    system's temporary folder); close() ends the prefix's wineserver, the
    display and the folder.

    The screen should be larger than any window the test opens, so the system
    never shrinks one to fit; a first boot of a prefix on a loaded machine can
    take minutes.
    """

    def __init__(self, name: str, screen: str = "3000x2000", boot_timeout: float = 300):
        work = os.environ.get("PLENORA_WINE_WORK") or tempfile.gettempdir()
        os.makedirs(work, exist_ok=True)
        self.root = tempfile.mkdtemp(prefix=name + "-", dir=work)
        self.prefix = os.path.join(self.root, "prefix")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp",
                                      "-screen", "0", screen + "x24"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as displayfd:
            number = displayfd.readline().strip()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.root,
            "LANG": "C.UTF-8",  # Unix file names as UTF-8
            "DISPLAY": ":" + number,
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",  # no Mono or Gecko installer dialogs
        }
        try:
            if not number:
                raise RuntimeError("Xvfb did not start")
            subprocess.run(["wineboot", "-i"], env=self.env, check=True, timeout=boot_timeout,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except BaseException:
            self.close()
            raise

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        self.xvfb.terminate()
        self.xvfb.wait(timeout=10)
        shutil.rmtree(self.root, ignore_errors=True)
