#!/usr/bin/env python3
"""The program in a desktop session: its name as docks see it, the display backend it
picks where both Wayland and X11 are offered, and the colour scheme it follows."""

import configparser
import contextlib
import os
import subprocess
import time

import harness

APP_ID = harness.APP_ID


def home_page() -> harness.Response:
    # The engine tells a page it is visible once its view is on screen.
    return harness.page("Home", "", """
        report({marker: markerInfo()});
        const shown = () => { if (document.visibilityState === 'visible') report({visible: true}); };
        shown();
        document.addEventListener('visibilitychange', shown);""")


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


def fake_portal_path() -> str:
    return os.environ.get("PLENORA_E2E_FAKE_PORTAL") or os.path.join(
        os.path.dirname(harness.program_path()), "tests", "e2e", "fake-portal")


class FakePortal:
    """The desktop portal's Settings on the session bus, with one colour scheme:
    "0" none, "1" dark, "2" light, or "absent" (a portal without appearance settings)."""

    def __init__(self, display: harness.Display, value: str):
        self.proc = subprocess.Popen([fake_portal_path(), value], env=dict(os.environ, **display.env),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if line != "ready":
            raise harness.HarnessError(f"the fake portal did not start ({line!r})")

    def change(self, value: str) -> None:
        self.proc.stdin.write(value + "\n")
        self.proc.stdin.flush()
        if self.proc.stdout.readline().strip() != "changed":
            raise harness.HarnessError("the fake portal did not announce the change")

    def close(self) -> None:
        self.proc.stdin.close()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()


SCHEME_PAGE = harness.page("Home", "", """
    const dark = matchMedia("(prefers-color-scheme: dark)");
    const scheme = () => dark.matches ? "dark" : "light";
    report({scheme: scheme()});
    dark.addEventListener("change", () => report({changed: scheme()}));""")


class ColorScheme(harness.TestCase):
    def setUp(self) -> None:
        super().setUp()
        self.service.route("/", SCHEME_PAGE)

    def launch_with(self, stack: contextlib.ExitStack, *, portal: str | None, gnome: str | None,
                    gtk_dark: bool) -> harness.App:
        """Starts the program with the portal (or none), GNOME's key (keyfile backend) and
        GTK's own dark-theme setting in settings.ini; the stack ends both."""
        if portal is not None:
            stack.callback(FakePortal(self.display, portal).close)
        profile = self.env.new_profile()
        if gnome is not None:
            keyfile = os.path.join(profile.config, "glib-2.0", "settings", "keyfile")
            os.makedirs(os.path.dirname(keyfile))
            with open(keyfile, "w") as f:
                f.write(f"[org/gnome/desktop/interface]\ncolor-scheme='{gnome}'\n")
        if gtk_dark:
            os.makedirs(os.path.join(profile.config, "gtk-3.0"))
            with open(os.path.join(profile.config, "gtk-3.0", "settings.ini"), "w") as f:
                f.write("[Settings]\ngtk-application-prefer-dark-theme=1\n")
        app = self.launch(profile=profile, env={"GSETTINGS_BACKEND": "keyfile"})
        stack.callback(app.kill)
        return app

    def test_follows_the_portal_then_gnome_and_keeps_an_explicit_gtk_choice(self):
        cases = [
            # what, portal, GNOME key, GTK dark, seen
            ("the portal's dark", "1", None, False, "dark"),
            ("the portal's light over GTK's dark", "2", None, True, "light"),
            ("the portal's no preference: GTK's dark, not GNOME's key", "0", "prefer-light", True,
             "dark"),
            ("a portal without the setting: GNOME's key", "absent", "prefer-dark", False, "dark"),
            ("no portal: GNOME's key", None, "prefer-dark", False, "dark"),
            ("no portal, GNOME's default: GTK's dark", None, "default", True, "dark"),
        ]
        for what, portal, gnome, gtk_dark, seen in cases:
            with self.subTest(what), contextlib.ExitStack() as stack:
                started = time.monotonic()
                app = self.launch_with(stack, portal=portal, gnome=gnome, gtk_dark=gtk_dark)
                self.assertEqual(self.service.wait_report("scheme", after=started).data["scheme"],
                                 seen)
                self.assertEqual(app.close(), 0)

    def test_follows_the_portals_changes_while_running(self):
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        portal = FakePortal(self.display, "0")
        stack.callback(portal.close)
        self.launch_with(stack, portal=None, gnome="prefer-light", gtk_dark=False)
        self.assertEqual(self.service.wait_report("scheme").data["scheme"], "light")
        for value, seen in (("1", "dark"), ("0", "light"), ("1", "dark"), ("2", "light")):
            changed = time.monotonic()
            portal.change(value)
            self.assertEqual(self.service.wait_report("changed", after=changed).data["changed"], seen,
                             f"after the portal's {value}")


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
        self.service.wait_report("visible")  # the main window is on a screen by now
        self.assertTrue(app.running())
        self.assertEqual(self.display.windows(pid=app.pid, visible=False), [],
                         "a window on the X display")


if __name__ == "__main__":
    harness.main()
