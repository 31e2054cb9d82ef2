#!/usr/bin/env python3
"""Window geometry across runs: the state file, moves and resizes, maximized windows,
monitors that went away, records of pop-ups a run did not open, and ends by a signal or
by the display going away."""

import json
import os
import signal
import stat
import sys
import time

import harness

APP_ID = harness.APP_ID
AGENT_URL = f"https://agent.{harness.DOMAIN}/agent"


def state_path(profile: harness.Profile) -> str:
    return os.path.join(profile.config, APP_ID, ".window-state.json")


def read_state(profile: harness.Profile) -> dict:
    with open(state_path(profile), encoding="utf-8") as f:
        return json.load(f)


def record(width, height, x, y, prev_x=0, prev_y=0, maximized=False, visible=True,
           decorated=True, fullscreen=False) -> dict:
    return {"width": width, "height": height, "x": x, "y": y, "prev_x": prev_x,
            "prev_y": prev_y, "maximized": maximized, "visible": visible,
            "decorated": decorated, "fullscreen": fullscreen}


class WindowState(harness.TestCase):
    def setUp(self) -> None:
        super().setUp()
        self.service.route("/", harness.page("Home", "", "report({home: true})"))
        self.profile = self.env.new_profile()

    def write_state(self, state: dict) -> None:
        os.makedirs(os.path.dirname(state_path(self.profile)), exist_ok=True)
        with open(state_path(self.profile), "w", encoding="utf-8") as f:
            json.dump(state, f)

    def run_main(self) -> tuple[harness.App, harness.Window]:
        app = self.launch(profile=self.profile)
        window = app.window("Plenora")
        self.service.wait_report("home")
        return app, window

    def settle(self, window: harness.Window, position=None, size=None) -> None:
        """Waits until the server shows the window where it was asked to be. Events reach
        the program in order, so a close sent after this comes after them."""
        if position is not None:
            self.assertEventually(lambda: window.outer_position() == position,
                                  f"the window's frame at {position}")
        if size is not None:
            self.assertEventually(lambda: window.inner_size() == size,
                                  f"a client area of {size}")

    def run_with_popup(self, features: str = "") -> tuple[harness.App, harness.Window, harness.Window]:
        """The home page opens a page of the agent subdomain, which the program puts in a
        pop-up window of its own."""
        self.service.route("/", harness.page(
            "Home", "", f"window.open({json.dumps(AGENT_URL)}, '', {json.dumps(features)}); "
            "report({home: true})"))
        self.service.route("/agent", harness.page("Agent", "", "report({agent: true})"),
                           host="agent." + harness.DOMAIN)
        app = self.launch(profile=self.profile)
        main = app.window("Plenora")
        self.service.wait_report("agent")
        popup = self.assertEventually(
            lambda: next((w for w in app.windows() if w != main), None), "the pop-up window")
        return app, main, popup

    def move_and_resize(self, window: harness.Window, position, size) -> None:
        window.resize(*size)
        self.settle(window, size=size)
        window.move(*position)  # openbox puts the frame's corner there
        self.settle(window, position=position)

    def test_first_run_writes_main_and_the_popup(self):
        app, main, popup = self.run_with_popup()
        self.settle(main, size=(1240, 840))
        self.settle(popup, size=(1100, 800))
        main_at, popup_at = main.outer_position(), popup.outer_position()
        self.assertEqual(app.close(), 0)

        state = read_state(self.profile)
        self.assertEqual(sorted(state), ["main", "window-1"])
        for label, at, size in (("main", main_at, (1240, 840)), ("window-1", popup_at, (1100, 800))):
            with self.subTest(label):
                saved = state[label]
                self.assertEqual((saved["width"], saved["height"]), size)
                self.assertEqual((saved["x"], saved["y"]), at)
                self.assertEqual([saved[k] for k in ("maximized", "visible", "decorated", "fullscreen")],
                                 [False, True, True, False])

    def test_the_first_popup_of_a_run_gets_the_record_of_window_1(self):
        self.write_state({"window-1": record(700, 600, 500, 300)})
        _, _, popup = self.run_with_popup("left=10,top=10")
        self.settle(popup, position=(500, 300), size=(700, 600))

    def test_a_moved_and_resized_window_comes_back_there(self):
        app, window = self.run_main()
        self.move_and_resize(window, (150, 120), (900, 700))
        self.assertEqual(app.close(), 0)
        saved = read_state(self.profile)["main"]
        self.assertEqual((saved["x"], saved["y"], saved["width"], saved["height"]), (150, 120, 900, 700))

        app, window = self.run_main()
        self.settle(window, position=(150, 120), size=(900, 700))
        self.assertTrue(window.is_active(), "the restored window has the focus")

    def test_a_window_closed_maximized_comes_back_maximized_over_its_earlier_place(self):
        app, window = self.run_main()
        self.move_and_resize(window, (200, 150), (800, 600))
        window.maximize()
        self.assertEventually(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= window.state(), "maximized")
        self.assertEventually(lambda: window.inner_size()[0] == 1920, "the maximized width")
        self.assertEqual(app.close(), 0)
        expected = {"width": 800, "height": 600, "prev_x": 200, "prev_y": 150, "maximized": True}
        saved = read_state(self.profile)["main"]
        self.assertEqual({k: saved[k] for k in expected}, expected)

        # Closed maximized once more: the place before maximizing must survive that too.
        app, window = self.run_main()
        self.assertEventually(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= window.state(), "maximized")
        self.assertEventually(lambda: window.inner_size()[0] == 1920, "the maximized width")
        self.assertEqual(app.close(), 0)
        saved = read_state(self.profile)["main"]
        self.assertEqual({k: saved[k] for k in expected}, expected)

        app, window = self.run_main()
        self.assertEventually(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= window.state(), "maximized")
        window.set_state("remove", "MAXIMIZED_VERT", "MAXIMIZED_HORZ")
        self.settle(window, position=(200, 150), size=(800, 600))

    def test_a_move_read_only_once_the_window_is_maximized_still_counts(self):
        # A busy program reads its window's move only after the window manager has
        # maximized the window too: the move counts where the window was then.
        app, window = self.run_main()
        self.move_and_resize(window, (200, 150), (800, 600))
        os.kill(app.pid, signal.SIGSTOP)
        try:
            window.move(300, 250)
            self.settle(window, position=(300, 250))
            window.maximize()
            self.assertEventually(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= window.state(),
                                  "maximized")
        finally:
            os.kill(app.pid, signal.SIGCONT)
        self.assertEqual(app.close(), 0)
        expected = {"width": 800, "height": 600, "prev_x": 300, "prev_y": 250, "maximized": True}
        saved = read_state(self.profile)["main"]
        self.assertEqual({k: saved[k] for k in expected}, expected)

    def test_with_client_side_decorations_closing_maximized_or_minimized_keeps_size_and_place(self):
        # GTK draws title bar and shadow inside the X window: a size that counted them
        # would grow at every run that ends with the window maximized or minimized.
        self.addCleanup(self.display.client_side_decorations())
        # The place comes back too: x and y, or the place before maximizing.
        ends = {"maximized": (harness.Window.maximize, {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"},
                              ("prev_x", "prev_y")),
                "minimized": (harness.Window.minimize, {"HIDDEN"}, ("x", "y"))}
        for end, (act, state, place) in ends.items():
            with self.subTest(end):
                profile = self.env.new_profile()
                first_place = None
                for run in range(3):
                    started = time.monotonic()
                    app = self.launch(profile=profile, env={"GTK_CSD": "1"})
                    window = app.window("Plenora")
                    self.service.wait_report("home", after=started)
                    if run == 0:
                        # The X window is larger than the client area GTK reports.
                        self.assertEventually(lambda: window.inner_size()[0] > 1240,
                                              "the decorations inside the X window")
                        window.move(100, 50)  # where the whole window fits on the screen
                        self.settle(window, position=(100, 50))
                    act(window)
                    self.assertEventually(lambda: state <= window.state(), end)
                    window.close()
                    self.assertEqual(app.wait(), 0)
                    saved = read_state(profile)["main"]
                    self.assertEqual((saved["width"], saved["height"]), (1240, 840),
                                     f"the size saved by run {run + 1}")
                    first_place = first_place or tuple(saved[k] for k in place)
                    self.assertEqual(tuple(saved[k] for k in place), first_place,
                                     f"the place saved by run {run + 1}")

    def test_a_place_on_a_monitor_that_is_gone_is_not_used_but_the_size_is(self):
        app, window = self.run_main()
        self.move_and_resize(window, (1200, 300), (640, 600))
        self.assertEqual(app.close(), 0)

        self.restart_display(1024, 768)
        app, window = self.run_main()
        self.settle(window, size=(640, 600))
        # The program asked for no place, so the window manager chose one on the screen.
        hints = self.display.xprop("-id", str(window.id), "WM_NORMAL_HINTS")
        self.assertNotIn("specified location", hints)
        x, y = window.outer_position()
        self.assertTrue(0 <= x < 1024 and 0 <= y < 768, f"the window on the screen (at {x}, {y})")
        self.assertEqual(app.close(), 0)
        # No move is asked for, so the window keeps the place it was given now.
        saved = read_state(self.profile)["main"]
        self.assertEqual((saved["x"], saved["y"], saved["width"], saved["height"]), (x, y, 640, 600))

    def test_sizes_and_places_are_device_pixels_whatever_the_scale(self):
        self.restart_display(3000, 2000)
        app = self.launch(profile=self.profile, env={"GDK_SCALE": "2"})
        window = app.window("Plenora")
        self.service.wait_report("home")
        self.move_and_resize(window, (300, 200), (1600, 1400))
        self.assertEqual(app.close(), 0)
        saved = read_state(self.profile)["main"]
        self.assertEqual((saved["x"], saved["y"], saved["width"], saved["height"]), (300, 200, 1600, 1400))

        app, window = self.run_main()  # unscaled: the same device pixels, so twice the size to the eye
        self.settle(window, position=(300, 200), size=(1600, 1400))

    def test_records_of_popups_not_opened_are_written_back_unchanged(self):
        old = {"window-1": record(1100, 800, 90, 80, 60, 50),
               "window-7": record(333, 444, -20, 3000, 1, 2, maximized=True, visible=False,
                                  decorated=False, fullscreen=True)}
        self.write_state(old)
        app, window = self.run_main()
        self.assertEqual(app.close(), 0)
        state = read_state(self.profile)
        self.assertEqual(sorted(state), ["main", "window-1", "window-7"])
        self.assertEqual({k: state[k] for k in old}, old)
        self.assertEqual((state["main"]["width"], state["main"]["height"]), (1240, 840))


    # The program under a launcher that leaves these signals as they are by default,
    # whatever the test runner ignores (a shell's background job ignores SIGINT).
    END_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)
    SIGNALS_AT_DEFAULT = ("import os, signal, sys\n"
                          "for s in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGPIPE):\n"
                          "    signal.signal(s, signal.SIG_DFL)\n"
                          "if len(sys.argv) > 2: signal.signal(int(sys.argv[2]), signal.SIG_IGN)\n"
                          "os.execv(sys.argv[1], sys.argv[1:2])\n")

    def run_main_handling_signals(self, ignored: int | None = None):
        """The main window on a page that reports each key, so that a key it reports
        shows the program has handled every event before it."""
        self.service.route("/", harness.page(
            "Home", "", "addEventListener('keydown', e => report({key: e.key})); report({home: true})"))
        argv = [sys.executable, "-c", self.SIGNALS_AT_DEFAULT, harness.program_path()]
        started = time.monotonic()
        app = self.launch(argv=argv + ([str(int(ignored))] if ignored else []), profile=self.profile)
        window = app.window("Plenora")
        self.service.wait_report("home", after=started)
        return app, window

    def moved_and_seen(self, app: harness.App, window: harness.Window, position) -> None:
        window.move(*position)
        self.settle(window, position=position)
        after = time.monotonic()
        window.key("x")
        self.service.wait_report(lambda d: d.get("key") == "x", after=after)

    def test_an_end_signal_after_a_move_saves_the_moved_place_and_exits_0(self):
        for n, sig in enumerate(self.END_SIGNALS):
            with self.subTest(sig.name):
                app, window = self.run_main_handling_signals()
                place = (200 + 10 * n, 150 + 10 * n)
                try:
                    self.moved_and_seen(app, window, place)
                    os.kill(app.pid, sig)
                    self.assertEqual(app.wait(), 0)
                finally:
                    app.kill()  # the next launch must not find this one running
                saved = read_state(self.profile)["main"]
                self.assertEqual((saved["x"], saved["y"]), place)
                self.assertEqual((saved["width"], saved["height"], saved["visible"]), (1240, 840, True))

    def test_losing_the_display_after_a_move_saves_the_moved_place_and_exits_0(self):
        app, window = self.run_main_handling_signals()
        self.moved_and_seen(app, window, (230, 180))
        # The server drops the program's connection, as when the X server goes away.
        self.display.tool("xkill", "-id", str(window.id))
        self.assertEqual(app.wait(), 0)
        saved = read_state(self.profile)["main"]
        self.assertEqual((saved["x"], saved["y"], saved["width"], saved["height"], saved["visible"]),
                         (230, 180, 1240, 840, True))

    def test_a_signal_the_launcher_ignores_stays_ignored(self):
        app, _ = self.run_main_handling_signals(ignored=signal.SIGHUP)  # as nohup does
        with open(f"/proc/{app.pid}/status", encoding="ascii") as f:
            masks = dict(line.split(":\t") for line in f.read().splitlines() if line.startswith("Sig"))
        for sig, ignored in ((signal.SIGHUP, True), (signal.SIGTERM, False), (signal.SIGINT, False)):
            with self.subTest(sig.name):
                bit = 1 << (sig - 1)
                self.assertEqual(bool(int(masks["SigIgn"], 16) & bit), ignored)
                self.assertEqual(bool(int(masks["SigCgt"], 16) & bit), not ignored)
        self.assertEqual(app.close(), 0)

    def test_a_state_file_the_program_cannot_use_does_not_hold_up_start_or_lose_data(self):
        saved = {"main": record(1000, 700, 60, 70)}
        path = state_path(self.profile)
        os.makedirs(os.path.dirname(path), exist_ok=True)

        def fifo():
            os.mkfifo(path)

        def huge():  # a valid file, padded past 64 MiB
            with open(path, "w", encoding="utf-8") as f:
                f.write(json.dumps(saved) + " " * (64 << 20))

        def read_only():
            self.write_state(saved)
            os.chmod(path, 0o444)

        for name, plant, restored in (("a FIFO", fifo, False), ("over 64 MiB", huge, False),
                                      ("read-only", read_only, True)):
            with self.subTest(name):
                if os.path.lexists(path):
                    os.chmod(path, 0o644)
                    os.remove(path)
                plant()
                before = open(path, "rb").read() if restored else None
                app, window = self.run_main()
                expected = (1000, 700) if restored else (1240, 840)
                self.settle(window, size=expected)
                self.assertEqual(app.close(), 0)
                if restored:
                    self.assertEqual(open(path, "rb").read(), before, "a read-only file keeps its content")
                    self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o444)
                else:
                    self.assertEqual(read_state(self.profile)["main"]["width"], 1240)


if __name__ == "__main__":
    harness.main()
