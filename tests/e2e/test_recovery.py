#!/usr/bin/env python3
"""A way back without restarting: the error page when the service cannot be
reached, retries by itself, and a reload when the page's web process dies."""

import os
import signal
import time

import harness

INK = "#1D2747"        # the launch screen's ink, also the button's background
BACKGROUND = "#F7F6FB"


def web_processes(pid: int) -> list[int]:
    """The WebKit web processes among the descendants of `pid`."""
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            todo.append(child)
            try:
                with open(f"/proc/{child}/comm") as f:
                    if f.read().startswith("WebKitWebProces"):
                        found.append(child)
            except OSError:
                pass
    return found


def kill_web_processes(app: harness.App) -> None:
    victims = harness.wait_until(lambda: web_processes(app.pid), what="a web process")
    for pid in victims:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def try_again_button(window: harness.Window) -> tuple[int, int] | None:
    """The centre of the error page's button (in window coordinates), if it shows: on
    the page's background, the rows crossed by a run of solid ink as wide as a button
    (text in that colour has no such runs)."""
    shot = window.screenshot()
    if shot.count(BACKGROUND) < shot.width * shot.height // 2:
        return None
    ink = bytes.fromhex(INK[1:])
    rows = []
    for y in range(0, shot.height, 2):
        line = shot.rgb[y * shot.width * 3:(y + 1) * shot.width * 3]
        start = line.find(ink * 60)
        while start >= 0 and start % 3:
            start = line.find(ink * 60, start + 1)
        if start >= 0:
            end = start
            while line[end:end + 3] == ink:
                end += 3
            rows.append((y, start // 3, end // 3))
    if len(rows) < 10:
        return None
    return ((rows[0][1] + rows[0][2]) // 2, (rows[0][0] + rows[-1][0]) // 2)


def click(display: harness.Display, window: harness.Window, at: tuple[int, int]) -> None:
    x, y, _, _ = window.geometry()
    display.xdotool("mousemove", str(x + at[0]), str(y + at[1]), "click", "1")


def home_page(color: str = "#ffffff") -> harness.Response:
    return harness.page("Home", f"<div style='height:100vh;background:{color}'></div>",
                        "report({home: location.href, entries: history.length})")


class Unreachable(harness.TestCase):
    def test_refused_service_gets_the_error_page_then_the_page_by_itself(self):
        self.service.refuse_connections()
        app = self.launch()
        window = app.window("Plenora")
        self.assertEventually(lambda: try_again_button(window), "the error page with its button")
        self.assertEqual(window.title(), "Plenora")

        self.service.route("/", home_page())
        self.service.accept_connections()
        report = self.service.wait_report("home")
        self.assertEqual(report.data["home"], harness.HOME_URL)
        # Neither the launch screen nor the error page took an entry of their own.
        self.assertEqual(report.data["entries"], 1)
        self.assertEventually(lambda: try_again_button(window) is None, "the page instead")

    def test_a_failure_of_another_site_retries_and_the_page_leaves_no_entry(self):
        # A link from the service to a site that keeps resetting connections.
        self.service.route("/", harness.page("Home", "<a id=go href='https://example.org/'>x</a>",
                                             "report({entries: history.length});"
                                             "if (history.length == 1) go.click()"))
        calls = []

        def flaky(request):
            calls.append(request)
            if len(calls) < 3:
                raise ConnectionResetError("dropped on purpose")
            return home_page()
        self.service.route("/", flaky, host="example.org")
        app = self.launch()
        window = app.window("Plenora")
        first = self.service.wait_request("/", host="example.org")
        self.assertEventually(lambda: try_again_button(window), "the error page")
        # It came with the first failure, before any retry.
        self.assertEqual(len([r for r in self.service.requests if r.host == "example.org"]), 1)
        # Retried with a pause that grows: a few seconds, then twice that.
        second = self.service.wait_request("/", host="example.org", after=first.time + 0.01)
        third = self.service.wait_request("/", host="example.org", after=second.time + 0.01)
        self.assertGreater(third.time - second.time, (second.time - first.time) * 1.5)
        report = self.service.wait_report(lambda d: d.get("home") == "https://example.org/")
        # The service's page and the recovered page: the error page was not a third.
        self.assertEqual(report.data["entries"], 2)

    def test_popups_keep_the_engines_own_error_page(self):
        self.service.route("/", harness.page("Home", "", f"""
            window.open("https://agent.{harness.DOMAIN}/");"""))

        def reset(_request):
            raise ConnectionResetError("dropped on purpose")
        self.service.route("/", reset, host="agent." + harness.DOMAIN)
        app = self.launch()
        main = app.window("Plenora")
        self.service.wait_request("/", host="agent." + harness.DOMAIN)
        popup = harness.wait_until(lambda: next((w for w in app.windows() if w != main), None),
                                   what="the pop-up window")
        self.assertEventually(lambda: popup.screenshot().count("#ffffff") > 10000,
                              "the engine's page in the pop-up")
        self.assertIsNone(try_again_button(popup))


class WebProcessGone(harness.TestCase):
    def test_killed_web_process_reloads_and_repeated_crashes_get_the_error_page(self):
        self.service.route("/", home_page())
        app = self.launch()
        window = app.window("Plenora")
        last = self.service.wait_report("home")

        for _ in range(2):
            before = time.monotonic()
            kill_web_processes(app)
            last = self.service.wait_report("home", after=before)
            self.assertEqual(last.data["home"], harness.HOME_URL)
        self.assertGreaterEqual(len([r for r in self.service.requests if r.path == "/"]), 3)

        # The third time within a minute: the error page, not another reload.
        before = time.monotonic()
        kill_web_processes(app)
        button = self.assertEventually(lambda: try_again_button(window), "the error page")
        self.assertFalse([r for r in self.service.requests
                          if r.path == "/" and r.time >= before])
        self.assertTrue(app.running())

        click(self.display, window, button)
        self.assertEqual(self.service.wait_report("home", after=before).data["home"],
                         harness.HOME_URL)

    def test_a_popup_sharing_the_dead_process_reloads_too(self):
        agent = "agent." + harness.DOMAIN
        self.service.route("/", harness.page("Home", "", f"""
            report({{home: location.href}});
            if (!sessionStorage.opened) {{
                sessionStorage.opened = 1;
                window.open("https://{agent}/pop");
            }}"""))
        self.service.route("/pop", harness.page("Pop", "", "report({pop: location.href})"),
                           host=agent)
        app = self.launch()
        app.window("Plenora")
        self.service.wait_report("pop")
        self.service.wait_report("home")

        before = time.monotonic()
        kill_web_processes(app)
        self.assertEqual(self.service.wait_report("pop", after=before).data["pop"],
                         f"https://{agent}/pop")
        self.assertEqual(self.service.wait_report("home", after=before).data["home"],
                         harness.HOME_URL)
        self.assertEqual(len(app.windows()), 2)


if __name__ == "__main__":
    harness.main()
