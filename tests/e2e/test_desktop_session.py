#!/usr/bin/env python3
"""The program in a desktop session: its name as docks see it, and the display backend
it picks where both Wayland and X11 are offered."""

import configparser
import os
import subprocess
import time

import harness

APP_ID = harness.APP_ID


def home_page() -> harness.Response:
    return harness.page("Home", "", "report({marker: markerInfo()})")


class Weston:
    """A headless Wayland compositor (no XWayland: the X display is the harness's Xvfb)."""

    def __init__(self, runtime: str, log: str):
        self.socket = "wayland-e2e"
        self._log = open(log, "w")
        self.proc = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", f"--socket={self.socket}",
             "--idle-time=0"],
            env=dict(PATH=os.environ.get("PATH", "/usr/bin:/bin"), XDG_RUNTIME_DIR=runtime),
            stdout=self._log, stderr=subprocess.STDOUT)
        harness.wait_until(lambda: os.path.exists(os.path.join(runtime, self.socket)),
                           what="weston's socket")

    def close(self) -> None:
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self._log.close()


class ProgramName(harness.TestCase):
    def test_the_installed_desktop_entry_matches_the_windows_class(self):
        build = os.path.dirname(os.path.abspath(harness.program_path()))
        if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            self.skipTest("the program under test is not in a build tree")
        prefix = os.path.join(self.env.tmp, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       capture_output=True)
        entry_path = os.path.join(prefix, "share", "applications", APP_ID + ".desktop")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path)
        self.assertEqual(entry["Desktop Entry"]["StartupWMClass"], APP_ID)

        self.service.route("/", home_page())
        app = self.launch(argv=[os.path.join(prefix, "bin", "plenora")])
        window = app.window("Plenora")
        self.assertEqual(window.wm_class(), (APP_ID, APP_ID))
        # The installed tree finds its page-scripts extension too.
        self.assertTrue(self.service.wait_report("marker").data["marker"]["present"])


class UnderWayland(harness.TestCase):
    def setUp(self) -> None:
        super().setUp()
        self.profile = self.env.new_profile()
        self.weston = Weston(self.profile.runtime, os.path.join(self.env.tmp, "weston.log"))
        self.addCleanup(self.weston.close)
        self.service.route("/", home_page())

    def launch_in_session(self, **extra: str) -> harness.App:
        return self.launch(profile=self.profile,
                           env=dict(WAYLAND_DISPLAY=self.weston.socket, **extra))

    def test_prefers_x11_where_an_x_display_is_available(self):
        app = self.launch_in_session()
        # On X its position can be set and read, so the window state can keep it.
        window = app.window("Plenora")
        window.move(300, 200)
        self.assertEventuallyEqual(window.outer_position, (300, 200), "the moved frame")
        self.assertTrue(self.service.wait_report("marker").data["marker"]["present"])

    def test_a_backend_the_user_chose_stands(self):
        app = self.launch_in_session(GDK_BACKEND="wayland")
        self.service.wait_report("marker")
        time.sleep(0.5)
        self.assertTrue(app.running())
        self.assertEqual(self.display.windows(pid=app.pid, visible=False), [],
                         "a window on the X display")


if __name__ == "__main__":
    harness.main()
