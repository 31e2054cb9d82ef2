#!/usr/bin/env python3
"""The real Plenora.exe under Wine, where no WebView2 runtime is installed.

One Xvfb and one fresh prefix serve the file; window_tool.exe reads the
program's windows and presses the dialog's button.
"""

import os
import subprocess
import time
import unittest

from wine_prefix import WineSession

PROGRAM = os.environ.get("PLENORA_PROGRAM", "")
TOOL = os.environ.get("PLENORA_WINDOW_TOOL", "")
WORK = os.environ.get("PLENORA_WINE_WORK", "")
IDENTIFIER = os.environ.get("PLENORA_APP_ID", "com.plenora.desktop")
IMAGE = os.path.basename(PROGRAM)

DIALOG_TEXT = (
    "Could not find the WebView2 Runtime.\\n\\n"
    "Make sure it is installed or download it from "
    '<a href="https://developer.microsoft.com/microsoft-edge/webview2/">'
    "https://developer.microsoft.com/microsoft-edge/webview2/</a>\\n\\n"
    "You may have it installed on another user account, but it is not available for this one.")

wine = None


class Wine(WineSession):
    """The session, with the program and the window tool to run in it."""

    def start(self, name: str) -> subprocess.Popen:
        """Plenora.exe, its standard error kept in a file of its own."""
        err = open(os.path.join(self.root, name + ".stderr"), "wb")
        return subprocess.Popen(["wine", PROGRAM], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=err)

    def stderr(self, name: str) -> str:
        with open(os.path.join(self.root, name + ".stderr"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def tool(self, *args) -> list:
        out = subprocess.run(["wine", TOOL, *args], env=self.env, capture_output=True,
                             timeout=120).stdout.decode("utf-8", "replace")
        return [line.split("\t") for line in out.splitlines() if line]

    def windows(self) -> list:
        """(pid, hwnd, class, title, visible, width, height) of each window of the program."""
        return [(int(w[0]), w[1], w[2], w[3], w[4] == "1", int(w[5]), int(w[6]))
                for w in self.tool("windows", IMAGE) if len(w) == 7]

    def state_file(self) -> str:
        users = os.path.join(self.prefix, "drive_c", "users")
        for user in os.listdir(users):
            path = os.path.join(users, user, "AppData", "Roaming", IDENTIFIER, ".window-state.json")
            if os.path.exists(path):
                return path
        return ""


def is_dialog(window) -> bool:
    return window[2] == "#32770" and window[3] == "Error" and window[4]


def is_guard(window) -> bool:
    return window[2] == IDENTIFIER + "-sic"


@unittest.skipUnless(PROGRAM and TOOL and WORK, "run through CTest (PLENORA_PROGRAM not set)")
class MissingRuntime(unittest.TestCase):
    def wait_for_dialog(self, process, shown: list):
        """The dialog's window; every other window of the program seen meanwhile goes to shown."""
        while process.poll() is None:
            dialog = None
            for window in wine.windows():
                if is_dialog(window):
                    dialog = window
                elif window[4] and window[5] > 0 and window[6] > 0 and not is_guard(window):
                    shown.append(window)
            if dialog:
                return dialog
            time.sleep(0.1)
        self.fail(f"the program ended ({process.returncode}) without the dialog: "
                  + wine.stderr("first"))

    def test_the_dialog_then_the_failure_and_a_second_launch_meanwhile(self):
        first = wine.start("first")
        try:
            shown = []
            dialog = self.wait_for_dialog(first, shown)

            controls = wine.tool("controls", dialog[1])
            texts = {c[0]: c[2] for c in controls if len(c) == 3}
            self.assertEqual(texts.get("SysLink"), DIALOG_TEXT)
            buttons = [(c[1], c[2]) for c in controls if len(c) == 3 and c[0] == "Button"]
            self.assertEqual(buttons, [("1", "OK")])

            # A second launch meanwhile hands over and ends with 0, showing
            # nothing; the first copy stays as it was.
            second = wine.start("second")
            self.assertEqual(second.wait(timeout=240), 0, wine.stderr("second"))
            self.assertEqual(wine.stderr("second"), "")
            self.assertIsNone(first.poll())
            now = wine.windows()
            self.assertEqual([w for w in now if is_dialog(w)], [dialog])
            self.assertEqual({w[0] for w in now}, {dialog[0]}, "the second copy left a window")

            wine.tool("press", dialog[1], "1")
            status = first.wait(timeout=120)
            self.assertNotEqual(status, 0)
            self.assertIn("Failed to setup app: ", wine.stderr("first"))
            self.assertEqual(shown, [], "no window of the program may have been shown")
            self.assertEqual(wine.state_file(), "", "no window state may be written")
        finally:
            if first.poll() is None:
                first.kill()
                first.wait(timeout=30)


def setUpModule():
    global wine
    if PROGRAM and TOOL and WORK:
        wine = Wine("plenora-exe")


def tearDownModule():
    if wine:
        wine.close()


if __name__ == "__main__":
    unittest.main()
