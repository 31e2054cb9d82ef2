#!/usr/bin/env python3
"""The Win32 single-instance guard with real processes under Wine.

guard_probe.exe runs the guard over a minimal host and logs what happens;
guard_tool.exe launches copies with exact command lines, sends WM_COPYDATA
as a foreign sender would, and holds the mutex without a window. One Xvfb
and one fresh prefix (under the build folder) serve every test of a run;
the prefix's wineserver is ended at the end.
"""

import os
import signal
import subprocess
import unittest

from wine_prefix import WineSession, wait_until, win_path

PROBE = os.environ.get("PLENORA_GUARD_PROBE", "")
TOOL = os.environ.get("PLENORA_GUARD_TOOL", "")
WORK = os.environ.get("PLENORA_WINE_WORK", "")
WS_CLIPSIBLINGS = 0x04000000

wine = None


def utf16_hex(text: str) -> str:
    return text.encode("utf-16-le", "surrogatepass").hex()


def text_of(field: str) -> str:
    return bytes.fromhex(field[1:]).decode("utf-8")


class Wine(WineSession):
    """The run's one session, with the probe and the tool to run in it."""

    def popen(self, *args, log: str, env=None, **kw) -> subprocess.Popen:
        return subprocess.Popen(["wine", *args], env={**self.env, "PLENORA_PROBE_LOG": log, **(env or {})},
                                stderr=subprocess.DEVNULL, **kw)

    def tool(self, *args, log: str = "") -> dict:
        """Runs guard_tool and returns its key=value answer."""
        out = subprocess.run(["wine", TOOL, *args], env={**self.env, "PLENORA_PROBE_LOG": log},
                             capture_output=True, text=True, timeout=90).stdout
        return dict(pair.split("=", 1) for pair in out.split())


class Log:
    """The probe's event log."""

    def __init__(self, path: str):
        self.path = path

    def events(self) -> list:
        try:
            with open(self.path, encoding="ascii") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        events = []
        for line in lines:
            kind, *fields = line.split(" ")
            if kind == "launch":
                events.append(("launch", text_of(fields[0]), [text_of(f) for f in fields[1:]]))
            else:
                events.append((kind, int(fields[0])))
        return events

    def kinds(self, kind: str) -> list:
        return [e for e in self.events() if e[0] == kind]


@unittest.skipUnless(PROBE and TOOL and WORK, "run through CTest (PLENORA_GUARD_* not set)")
class GuardUnderWine(unittest.TestCase):
    def setUp(self):
        self.log = Log(os.path.join(wine.root, f"{self.id().rsplit('.', 1)[-1]}.log"))
        if os.path.exists(self.log.path):
            os.remove(self.log.path)
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=30)
            if process.stdout:
                process.stdout.close()

    def start_first(self, **env) -> subprocess.Popen:
        firsts = len(self.log.kinds("first"))
        process = wine.popen(PROBE, log=self.log.path, env=env)
        self.processes.append(process)
        wait_until(lambda: len(self.log.kinds("first")) > firsts or process.poll() is not None,
                   60, "the probe to set up")
        self.assertIsNone(process.poll(), "the probe ended instead of becoming the first copy")
        return process

    def launch(self, *arguments: str, directory: str = "-") -> dict:
        """A later copy, started by the tool with this exact command line."""
        line = " ".join([f'"{win_path(PROBE)}"', *arguments])
        where = utf16_hex(directory) if directory != "-" else "-"
        return wine.tool("spawn", where, utf16_hex(line), log=self.log.path)

    def plain_launch_ms(self) -> int:
        """A launch of a program that ends at once, in this session and now: what Wine's
        own start takes, against which the launches' upper bounds are set."""
        line = f'"{win_path(TOOL)}" mutex'
        return int(wine.tool("spawn", "-", utf16_hex(line))["ms"])

    def quit(self, first: subprocess.Popen) -> int:
        self.assertEqual(self.launch("--quit")["exit"], "0")
        return first.wait(timeout=30)

    def test_second_copy_hands_over_its_directory_and_arguments_and_ends_with_zero(self):
        first = self.start_first()
        folder = os.path.join(wine.root, "Dossier Ünï")
        os.makedirs(folder, exist_ok=True)

        result = self.launch("a|b", '""', '"x\ud800y"', "plain", directory=win_path(folder))

        self.assertEqual(result.get("exit"), "0", result)
        # No wait of a second or more on top of the start (a loaded machine gets slack).
        self.assertLess(int(result["ms"]) - self.plain_launch_ms(), 2000,
                        "the hand-over should add well under a second to the start")
        self.assertEqual(self.log.kinds("launch"),
                         [("launch", win_path(folder), [win_path(PROBE), "a|b", "", "x\ufffdy", "plain"])])
        self.assertEqual(len(self.log.kinds("later")), 1)
        self.assertEqual(len(self.log.kinds("first")), 1, "the second copy must not become a first copy")
        self.assertIsNone(first.poll())
        self.assertEqual(self.quit(first), 0)

    def test_payloads_from_another_sender(self):
        self.start_first()
        cases = [
            # kind, payload, (directory, arguments) or None for ignored
            (0x606, b"C:\\dir|one|two", ("C:\\dir", ["one", "two"])),
            (0x606, b"C:\\dir|one|two\0|three\xff", ("C:\\dir", ["one", "two"])),
            (0x606, b"C:\\dir||", ("C:\\dir", ["", ""])),
            (0x607, b"C:\\only", ("C:\\only", [])),
            (0x607, b"", ("", [])),
            (0x607, b"d\0a|b\0\0\xff", ("d", ["a|b", "", "\ufffd"])),
            (0x605, b"d\0a", None),
            (0, b"", None),
            # The largest payload read, and one byte more, dropped unread.
            (0x607, (b"d", 65536), ("d" * 65536, [])),
            (0x607, (b"d", 65537), None),
            (0x606, (b"d", 65537), None),
        ]
        for kind, payload, expected in cases:
            payload, size = payload if isinstance(payload, tuple) else (payload, None)
            with self.subTest(kind=hex(kind), payload=payload[:16], size=size):
                before = len(self.log.kinds("launch"))
                answer = wine.tool("send", hex(kind), payload.hex(), *([str(size)] if size else []))
                self.assertEqual(answer, {"found": "1", "sent": "1", "result": "1"})
                # The send returns only after the window procedure has, so
                # the log is complete here.
                new = self.log.kinds("launch")[before:]
                self.assertEqual(new, [] if expected is None else [("launch", *expected)])

    def test_gives_up_after_about_a_second_when_the_mutex_has_no_window(self):
        holder = wine.popen(TOOL, "hold", "15000", log=self.log.path, stdout=subprocess.PIPE, text=True)
        self.processes.append(holder)
        self.assertEqual(holder.stdout.readline().strip(), "held")

        result = self.launch("x")

        self.assertEqual(result.get("exit"), "0", result)
        self.assertGreaterEqual(int(result["ms"]), 900)
        self.assertLess(int(result["ms"]) - self.plain_launch_ms(), 5000, "not the ten seconds")
        self.assertEqual([e[0] for e in self.log.events()], ["later"])

    def test_a_first_copy_that_does_not_answer_is_given_ten_seconds(self):
        first = self.start_first()
        os.kill(first.pid, signal.SIGSTOP)
        try:
            result = self.launch("x")
        finally:
            os.kill(first.pid, signal.SIGCONT)
        self.assertEqual(result.get("exit"), "0", result)
        self.assertGreaterEqual(int(result["ms"]), 9500)
        self.assertLess(int(result["ms"]) - self.plain_launch_ms(), 15000)
        self.assertIsNone(first.poll())

    def test_a_later_copy_waiting_for_an_answer_holds_no_claim(self):
        # The first copy lets go of its claim while the later copy waits on it.
        stalled = wine.popen(TOOL, "stall", "8000", log=self.log.path, stdout=subprocess.PIPE,
                             text=True)
        self.processes.append(stalled)
        self.assertEqual(stalled.stdout.readline().strip(), "held")
        line = " ".join([f'"{win_path(PROBE)}"', "x"])
        later = subprocess.Popen(["wine", TOOL, "spawn", "-", utf16_hex(line)],
                                 env={**wine.env, "PLENORA_PROBE_LOG": self.log.path},
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(later)
        self.assertEqual(stalled.stdout.readline().strip(), "released")

        # The later copy still waits; a launch now is a first copy.
        self.assertIsNone(later.poll())
        self.assertEqual(wine.tool("mutex"), {"exists": "0"})
        again = self.start_first()
        self.assertEqual(len(self.log.kinds("first")), 1)
        self.assertEqual(later.stdout.readline().split()[0], "exit=0")
        self.assertEqual(stalled.wait(timeout=30), 0)  # its window gone before the next hand-over
        self.assertEqual(self.quit(again), 0)

    def test_once_the_first_copy_has_ended_the_next_launch_is_first(self):
        for how in ("normal exit", "killed"):
            with self.subTest(how):
                if how == "normal exit":
                    first = self.start_first(PLENORA_PROBE_LINGER_MS="5000")
                    self.assertEqual(self.launch("--quit")["exit"], "0")
                    wait_until(lambda: self.log.kinds("exit"), 30, "the first copy's normal end")
                    # Released by the resource table, not by the process's end.
                    self.assertIsNone(first.poll())
                    self.assertEqual(wine.tool("mutex"), {"exists": "0"})
                    self.assertEqual(wine.tool("inspect"), {"found": "0"})
                    self.assertEqual(first.wait(timeout=30), 0)
                else:
                    first = self.start_first()
                    first.kill()
                    first.wait(timeout=30)
                    # The system closes a dead process's handles soon after.
                    wait_until(lambda: wine.tool("mutex") == {"exists": "0"}, 30, "the mutex to go")
                firsts = len(self.log.kinds("first"))
                again = self.start_first()
                self.assertEqual(len(self.log.kinds("first")), firsts + 1)
                self.assertEqual(self.quit(again), 0)

    def test_the_hidden_window_is_an_invisible_ordinary_top_level_window(self):
        self.start_first()
        window = wine.tool("inspect")
        self.assertEqual(window.get("found"), "1", window)
        self.assertEqual(int(window["exstyle"], 16), 0x080800A0)
        # Windows itself adds WS_CLIPSIBLINGS to every top-level window.
        self.assertEqual(int(window["style"], 16) & ~WS_CLIPSIBLINGS, 0x90000000)
        self.assertEqual(window["toplevel"], "1")
        # Created at 0, 0. The size is not ours to check: the system grows a
        # window created with style 0 to the smallest size of a captioned one.
        self.assertEqual((window["x"], window["y"]), ("0", "0"))


def setUpModule():
    global wine
    if PROBE and TOOL and WORK:
        wine = Wine("single-instance", screen="1280x800", boot_timeout=240)


def tearDownModule():
    if wine:
        wine.close()


if __name__ == "__main__":
    unittest.main()
