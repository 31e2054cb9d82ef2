#!/usr/bin/env python3
"""Downloads the user can see happen: their progress on the dock's launcher entry, read
from the session bus as a dock reads it, and the window asking for attention when one
ends while the user is elsewhere."""

import json
import os
import queue
import subprocess

import harness

DOMAIN = harness.DOMAIN
APP_URI = f"application://{harness.APP_ID}.desktop"
RECORDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "launcher_recorder.py")


class Dock:
    """What a dock hears of the program: the launcher recorder on the display's bus."""

    def __init__(self, display: harness.Display, folder: str):
        self.file = os.path.join(folder, "launcher.jsonl")
        open(self.file, "w").close()
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", RECORDER, self.file], env=dict(os.environ, **display.env),
            stdout=subprocess.PIPE, text=True, preexec_fn=harness.desktop_service)
        if self.proc.stdout.readline().strip() != "ready":
            raise harness.HarnessError("the launcher recorder did not start")

    def updates(self) -> list[dict]:
        """The properties of each update for the program's desktop entry, in order."""
        with open(self.file) as f:
            lines = [json.loads(line) for line in f if line.strip()]
        return [line["properties"] for line in lines if line["app_uri"] == APP_URI]

    def progress(self) -> list[float]:
        return [u["progress"] for u in self.updates() if u["progress-visible"]]

    def wait(self, check, what: str) -> list[dict]:
        """Waits until check(updates) holds; returns those updates."""
        def met():
            updates = self.updates()
            return updates if updates and check(updates) else None
        return harness.wait_until(met, what=what)

    def wait_progress(self, value: float) -> None:
        self.wait(lambda u: u[-1]["progress-visible"] and u[-1]["progress"] >= value,
                  f"progress {value}")

    def close(self) -> None:
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


class HeldDownload:
    """/files/held.bin, an attachment of 400 kB sent in four parts: the first at once,
    each of the others when the test lets it go."""

    SIZE, PARTS = 400_000, 4

    def __init__(self, service: harness.Service, host: str | None = None):
        self.parts: queue.Queue = queue.Queue()
        service.route("/files/held.bin", self.answer, host=host)

    def answer(self, _request: harness.Request) -> harness.Response:
        def body():
            for n in range(self.PARTS):
                if n:
                    self.parts.get(timeout=120)
                yield b"x" * (self.SIZE // self.PARTS)
        return harness.Response(body=body(), content_type="application/octet-stream", headers=[
            ("Content-Length", str(self.SIZE)),
            ("Content-Disposition", 'attachment; filename="held.bin"')])

    def send(self, parts: int = 1) -> None:
        for _ in range(parts):
            self.parts.put(None)


def home(script: str) -> harness.Response:
    return harness.page("Home", "", "addEventListener('load', () => setTimeout(() => {"
                        + script + "}, 0));")


class DownloadProgress(harness.TestCase):
    def setUp(self) -> None:
        super().setUp()
        self.dock = Dock(self.display, self.env.tmp)
        self.addCleanup(self.dock.close)

    def assert_rose_and_ended(self, app: harness.App, held: HeldDownload) -> None:
        for part in range(1, HeldDownload.PARTS):
            self.dock.wait_progress(part / HeldDownload.PARTS)
            held.send()
        self.dock.wait(lambda u: not u[-1]["progress-visible"], "the progress gone")
        shown = self.dock.progress()
        self.assertEqual(shown, sorted(shown), "progress only rises")
        self.assertEqual(os.path.getsize(os.path.join(app.profile.downloads, "held.bin")),
                         HeldDownload.SIZE)

    def test_a_slow_download_shows_its_progress_rise_and_end(self):
        held = HeldDownload(self.service)
        self.service.route("/", home("location.href = '/files/held.bin';"))
        app = self.launch()
        window = app.window("Plenora")
        self.assert_rose_and_ended(app, held)
        self.assertTrue(window.is_active())
        self.assertFalse(any(u["urgent"] for u in self.dock.updates()),
                         "no attention asked while the user is there")

    def test_a_download_that_ends_in_the_background_asks_for_attention_until_the_user_is_back(self):
        held = HeldDownload(self.service)
        self.service.route("/", home("location.href = '/files/held.bin';"))
        app = self.launch()
        window = app.window("Plenora")
        self.dock.wait_progress(0.25)
        window.minimize()
        self.assertEventually(lambda: not window.is_active(), "the window inactive")
        held.send(HeldDownload.PARTS - 1)
        self.dock.wait(lambda u: u[-1]["urgent"] and not u[-1]["progress-visible"],
                       "urgent, the progress gone")
        self.assertTrue(window.is_urgent())
        window.activate()
        self.dock.wait(lambda u: not u[-1]["urgent"], "no longer urgent")
        self.assertEventually(lambda: not window.is_urgent(), "the urgency hint gone")

    def test_a_program_that_ends_mid_download_leaves_the_dock_plain(self):
        HeldDownload(self.service)
        self.service.route("/", home("location.href = '/files/held.bin';"))
        app = self.launch()
        app.window("Plenora")
        self.dock.wait_progress(0.25)
        self.assertEqual(app.close(), 0)
        self.dock.wait(lambda u: not u[-1]["progress-visible"] and not u[-1]["urgent"],
                       "the entry plain again")

    def test_a_download_in_a_popup_counts_too(self):
        held = HeldDownload(self.service, host="download." + DOMAIN)
        self.service.route("/popup", harness.page("Pop-up", "", "location.href = '/files/held.bin';"),
                           host="download." + DOMAIN)
        self.service.route("/", home(f"window.open('https://download.{DOMAIN}/popup');"))
        app = self.launch()
        app.window("Plenora")
        self.assert_rose_and_ended(app, held)


if __name__ == "__main__":
    harness.main()
