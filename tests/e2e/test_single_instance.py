#!/usr/bin/env python3
"""One copy per user session: a second launch hands over to the running copy."""

import ctypes
import ctypes.util
import fcntl
import os
import signal
import socket
import stat
import struct
import subprocess
import threading
import time

import harness

APP_ID = harness.APP_ID
SOCKET_NAME = APP_ID + "-si.socket"
NOBODY = 65534

# Connects as another user and sends a well-formed hand-over; prints whether
# the first copy answered.
OTHER_USER_CLIENT = """
import socket, sys
with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
    s.settimeout(10)
    s.connect(sys.argv[1])
    try:
        s.sendall(bytes.fromhex(sys.argv[2]))
        answer = s.recv(1)
    except (ConnectionResetError, BrokenPipeError):
        answer = b""
    print("answered" if answer else "hung up")
"""


class StartupMessages:
    """The startup-notification messages broadcast on the display's root window,
    as a launcher's busy feedback hears them ("new:", "remove: ID=...")."""

    PROPERTY_CHANGE_MASK = 1 << 22
    CLIENT_MESSAGE = 33

    def __init__(self, display_name: str):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XPending.argtypes = [ctypes.c_void_p]
        self.lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(harness._XEvent)]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.lib.XOpenDisplay(display_name.encode())
        assert self.dpy, f"cannot open {display_name}"
        self.begin = self.lib.XInternAtom(self.dpy, b"_NET_STARTUP_INFO_BEGIN", 0)
        self.more = self.lib.XInternAtom(self.dpy, b"_NET_STARTUP_INFO", 0)
        self.lib.XSelectInput(self.dpy, self.lib.XDefaultRootWindow(self.dpy),
                              self.PROPERTY_CHANGE_MASK)
        self.lib.XFlush(self.dpy)
        self.messages: list[str] = []
        self._partial: dict[int, bytes] = {}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._listen, daemon=True)
        self._thread.start()

    def _listen(self):
        event = harness._XEvent()
        while not self._stop.is_set():
            if not self.lib.XPending(self.dpy):
                time.sleep(0.01)
                continue
            self.lib.XNextEvent(self.dpy, ctypes.byref(event))
            message = event.xclient
            if event.xclient.type != self.CLIENT_MESSAGE or message.message_type not in (self.begin, self.more):
                continue
            # Format 8: 20 bytes a message, continued until a NUL.
            chunk = ctypes.string_at(ctypes.addressof(message.data), 20)
            so_far = (b"" if message.message_type == self.begin else self._partial.get(message.window, b"")) + chunk
            if b"\0" in so_far:
                self._partial.pop(message.window, None)
                self.messages.append(so_far.split(b"\0")[0].decode(errors="replace"))
            else:
                self._partial[message.window] = so_far

    def removed(self, startup_id: str) -> bool:
        ids = (f"ID={startup_id}", f'ID="{startup_id}"')
        return any(m.startswith("remove:") and any(i in m.split() for i in ids) for m in self.messages)

    def close(self):
        self._stop.set()
        self._thread.join()
        self.lib.XCloseDisplay(self.dpy)


def home_page() -> harness.Response:
    return harness.page("Home", "<p>home</p>",
                        harness.LATER_KEYS + "report({loaded: location.href, doc: DOC})")


class SecondLaunch(harness.TestCase):
    def start_first(self, profile):
        self.service.route("/", home_page())
        app = self.launch(profile=profile)
        window = app.window("Plenora")
        self.doc = self.service.wait_report("loaded").data["doc"]
        return app, window

    def plain_launch_time(self) -> float:
        """How long a launch that fails at once (no display) takes here and now: the
        launches' upper bounds are set against it, not against the machine."""
        plain = self.launch(display=False)
        plain.wait()
        return time.monotonic() - plain.started

    def assert_no_new_windows(self, before: set, what: str):
        after = {w.id for w in self.display.windows()}
        self.assertEqual(after - before, set(), what)

    def test_brings_the_minimised_main_window_back_and_exits_0_without_a_window(self):
        profile = self.env.new_profile()
        first, main = self.start_first(profile)
        main.minimize()
        self.assertEventually(lambda: "HIDDEN" in main.state(), "main minimised")
        windows = {w.id for w in self.display.windows(visible=False)}
        since = time.monotonic()

        second = self.launch(argv=[harness.program_path(), "https://other.test/x", "a|b", ""],
                             profile=profile, cwd=profile.home)

        self.assertEqual(second.wait(timeout=10), 0)
        took = time.monotonic() - second.started
        self.assertLess(took - self.plain_launch_time(), 5, "no wait for an answer")
        self.assertEqual({w.id for w in self.display.windows(visible=False)} - windows, set(),
                         "the second copy made a window")
        self.assertEventually(lambda: main.is_viewable() and "HIDDEN" not in main.state(), "main shown again")
        self.assertEventually(main.is_active, "main active")
        self.assertTrue(first.running())
        # The arguments are not acted on: a load of them would have begun to unload the
        # page by the later keys, and a hand-off would have been started before them.
        self.assertEqual(self.later_keys(main), {"later": self.doc, "leaving": False})
        self.assertEqual([r for r in self.service.requests
                          if r.time > since and r.path != "/__report"], [])
        self.assertEqual(profile.settled_handoffs(), [])

    def test_with_main_closed_and_a_popup_open_changes_nothing(self):
        profile = self.env.new_profile()
        agent = "agent." + harness.DOMAIN
        self.service.route("/", harness.page("Home", "", f"window.open('https://{agent}/desk', '_blank')"))
        self.service.route("/desk", harness.page("Desk", "", "report({desk: true})"), host=agent)
        first = self.launch(profile=profile)
        main = first.window("Plenora")
        self.service.wait_report("desk")
        popup = first.window("Desk")
        main.close()
        self.assertEventually(lambda: main.id not in {w.id for w in self.display.windows(visible=False)},
                              "main gone")
        popup.activate()
        before = {w.id for w in self.display.windows(visible=False)}
        geometry = popup.geometry()

        second = self.launch(profile=profile)

        self.assertEqual(second.wait(timeout=10), 0)
        popup.ping()  # after the hand-over: a window made for it has reached the X server
        self.assertEqual({w.id for w in self.display.windows(visible=False)}, before)
        self.assertEqual(popup.geometry(), geometry)
        self.assertTrue(first.running())

    def test_the_launchers_startup_id_reaches_main_and_the_startup_is_completed(self):
        profile = self.env.new_profile()
        first, main = self.start_first(profile)
        main.minimize()
        self.assertEventually(lambda: "HIDDEN" in main.state(), "main minimised")
        messages = StartupMessages(self.display.name)
        self.addCleanup(messages.close)
        startup_id = "e2e-launcher-1_TIME4242"

        second = self.launch(profile=profile, env={"DESKTOP_STARTUP_ID": startup_id})

        self.assertEqual(second.wait(timeout=10), 0)
        self.assertEventually(lambda: main.is_viewable() and "HIDDEN" not in main.state(), "main shown again")
        self.assertIn(f'"{startup_id}"', main._prop("_NET_STARTUP_ID"), "main presented with the id")
        self.assertEventually(lambda: messages.removed(startup_id), "the startup sequence completed")
        self.assertTrue(first.running())

    def test_a_later_copy_that_finds_no_first_copy_still_completes_its_startup(self):
        profile = self.env.new_profile()
        messages = StartupMessages(self.display.name)
        self.addCleanup(messages.close)
        startup_id = "e2e-launcher-2_TIME4343"
        with open(os.path.join(profile.runtime, APP_ID + "-si.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            second = self.launch(profile=profile, env={"DESKTOP_STARTUP_ID": startup_id})
            self.assertEqual(second.wait(timeout=10), 0)
        self.assertEventually(lambda: messages.removed(startup_id), "the startup sequence completed")
        self.assertEqual(self.display.windows(name="Plenora"), [])

    def test_a_socket_left_by_a_crashed_copy_does_not_block_the_next_launch(self):
        profile = self.env.new_profile()
        first, _ = self.start_first(profile)
        first.kill()
        path = os.path.join(profile.runtime, SOCKET_NAME)
        self.assertTrue(stat.S_ISSOCK(os.lstat(path).st_mode), "the crashed copy's socket should be left")

        again = self.launch(profile=profile)

        again.window("Plenora")
        self.assertTrue(again.running())

    def test_copies_started_together_end_with_exactly_one_first_copy(self):
        self.service.route("/", home_page())
        for round_ in range(3):
            with self.subTest(round=round_):
                profile = self.env.new_profile()
                apps = [self.launch(profile=profile) for _ in range(3)]
                self.assertEventually(lambda: sum(a.running() for a in apps) == 1, "one copy left")
                first = next(a for a in apps if a.running())
                first.window("Plenora")
                self.assertEqual(sorted(a.returncode for a in apps if a is not first), [0, 0])
                self.assertEqual(len(self.display.windows(name="Plenora")), 1)
                self.assertEqual(first.close(), 0)

    def test_a_first_copy_that_does_not_answer_is_given_ten_seconds(self):
        profile = self.env.new_profile()
        first, _ = self.start_first(profile)
        os.kill(first.pid, signal.SIGSTOP)
        try:
            second = self.launch(profile=profile)
            self.assertEqual(second.wait(timeout=20), 0)
            self.assertGreaterEqual(time.monotonic() - second.started, 9.5)
        finally:
            os.kill(first.pid, signal.SIGCONT)
        self.assertTrue(first.running())

    def test_gives_up_after_about_a_second_when_the_first_copy_has_no_socket_yet(self):
        profile = self.env.new_profile()
        # What a first copy holds from its first moment, before it listens.
        with open(os.path.join(profile.runtime, APP_ID + "-si.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            second = self.launch(profile=profile)
            self.assertEqual(second.wait(timeout=10), 0)
            took = time.monotonic() - second.started
        self.assertGreaterEqual(took, 0.9)
        self.assertLess(took - self.plain_launch_time(), 5, "not the ten seconds")
        self.assertEqual(self.display.windows(name="Plenora"), [])

    def test_the_socket_is_reachable_only_by_the_same_user(self):
        profile = self.env.new_profile()
        first, main = self.start_first(profile)
        path = os.path.join(profile.runtime, SOCKET_NAME)
        self.assertEqual(stat.S_IMODE(os.lstat(path).st_mode), 0o600)

        # Open the way in, so that only the credentials check is left: the
        # other user reaches the folder through a descriptor of ours, which
        # skips the private folders above it.
        os.chmod(profile.runtime, 0o755)
        os.chmod(path, 0o666)
        main.minimize()
        self.assertEventually(lambda: "HIDDEN" in main.state(), "main minimised")
        payload = b"/\0" + harness.program_path().encode()
        frame = struct.pack("<QI", 1543, len(payload)) + payload
        folder = os.open(profile.runtime, os.O_PATH)
        try:
            client = subprocess.run(
                ["/usr/bin/python3", "-c", OTHER_USER_CLIENT, f"/proc/self/fd/{folder}/{SOCKET_NAME}", frame.hex()],
                user=NOBODY, group=NOBODY, extra_groups=[], pass_fds=(folder,),
                capture_output=True, text=True, timeout=30)
        finally:
            os.close(folder)
        answer = client.stdout.strip()
        self.assertEqual(answer, "hung up", f"another user's hand-over: {client.stderr}")
        # Once the program has answered a ping, and the window manager has answered a
        # request of its own, a raise made for the hand-over would show.
        main.ping()
        self.display.sync_window_manager()
        self.assertIn("HIDDEN", main.state())
        self.assertTrue(first.running())


class WithoutRuntimeFolder(harness.TestCase):
    def setUp(self):
        # The fallback folder is the same for every run of this user, whatever
        # namespace it is in, so runs of this test elsewhere take turns with us.
        turn = open(f"/tmp/{APP_ID}-e2e-fallback.lock", "w")
        self.addCleanup(turn.close)
        fcntl.flock(turn, fcntl.LOCK_EX)
        super().setUp()

    def test_uses_a_private_folder_of_its_own(self):
        profile = self.env.new_profile()
        self.service.route("/", home_page())
        env = {"XDG_RUNTIME_DIR": ""}
        first = self.launch(profile=profile, env=env)
        self.addCleanup(first.kill)
        first.window("Plenora")
        folder = f"/tmp/{APP_ID}-{os.geteuid()}"
        info = os.lstat(folder)
        self.assertTrue(stat.S_ISDIR(info.st_mode))
        self.assertEqual((stat.S_IMODE(info.st_mode), info.st_uid), (0o700, os.geteuid()))
        self.assertTrue(os.path.exists(os.path.join(folder, SOCKET_NAME)))

        second = self.launch(profile=profile, env=env)

        self.assertEqual(second.wait(timeout=10), 0)
        self.assertEqual(first.close(), 0)
        self.assertFalse(os.path.exists(os.path.join(folder, SOCKET_NAME)), "the socket outlived its copy")


if __name__ == "__main__":
    harness.main()
