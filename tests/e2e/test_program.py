#!/usr/bin/env python3
"""The program end to end: main window, launch screen, marker, profile, exit status."""

import io
import os
import shutil
import time
import wave

import harness

APP_ID = harness.APP_ID
INK = "#1D2747"          # the launch screen's button background in the light scheme


def home_page(script: str = "", body: str = "", headers=()) -> harness.Response:
    return harness.page("Home", body, script, headers=headers)


def silent_wav(seconds: float = 0.5, rate: int = 8000) -> bytes:
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"\0\0" * int(seconds * rate))
    return out.getvalue()


class MainWindow(harness.TestCase):
    def test_opens_titled_at_its_size_and_keeps_its_minimum(self):
        self.service.route("/", home_page())
        app = self.launch()
        window = app.window("Plenora")
        self.assertEventuallyEqual(window.inner_size, (1240, 840), "the client area")
        self.assertEqual(window.size_hints().get("minimum"), (380, 560))

        window.resize(700, 650)
        self.assertEventuallyEqual(window.inner_size, (700, 650), "the resized client area")
        window.resize(100, 100)
        self.assertEventuallyEqual(window.inner_size, (380, 560), "the client area held at its minimum")

    def test_carries_the_plenora_icon(self):
        app = self.launch()
        window = app.window("Plenora")
        icons = window.icons()
        self.assertTrue(icons, "no _NET_WM_ICON on the window")
        width, height, argb = max(icons, key=lambda i: i[0])
        self.assertGreaterEqual(width, 32)
        self.assertEqual(len(argb), width * height)
        opaque = {p & 0xFFFFFF for p in argb if p >> 24 == 0xFF}

        def near(color: int) -> bool:
            return any(all(abs((p >> s & 0xFF) - (color >> s & 0xFF)) <= 40 for s in (0, 8, 16))
                       for p in opaque)
        # The mark's gradient: blue at one end, violet and pink on the way.
        for stop in (0x3076DC, 0x7A46E6, 0xE24696):
            self.assertTrue(near(stop), f"no pixel near #{stop:06X} in the icon")

    def test_title_stays_when_the_page_retitles_itself(self):
        # The pop-up to another site goes to the system: the program hears of it after
        # the new title, and the ping then orders the window's title after both.
        self.service.route("/", home_page("""
            document.title = "Inbox (3)";
            report({title: document.title});
            window.open('https://example.org/after-the-title');"""))
        app = self.launch()
        window = app.window("Plenora")
        self.assertEqual(self.service.wait_report("title").data["title"], "Inbox (3)")
        app.profile.wait_handoff("https://example.org/after-the-title")
        window.ping()
        self.assertEqual(window.title(), "Plenora")

    def test_a_sound_the_page_starts_by_itself_plays_without_a_click(self):
        # The engine's default lets only muted media start without a gesture:
        # an unmuted play() would be refused with NotAllowedError.
        self.service.route("/tone.wav", harness.Response(body=silent_wav(), content_type="audio/wav"))
        self.service.route("/", home_page("""
            const audio = new Audio("/tone.wav");
            audio.play().then(() => report({play: audio.muted ? "muted" : "playing"}),
                              (e) => report({play: e.name}));"""))
        self.launch()
        self.assertEqual(self.service.wait_report("play").data, {"play": "playing"})

    def test_closing_the_window_ends_the_program_with_status_0(self):
        self.service.route("/", home_page("report({loaded: true})"))
        app = self.launch()
        window = app.window("Plenora")
        self.service.wait_report("loaded")
        window.close()
        self.assertEqual(app.wait(), 0)

    def test_closing_main_with_a_popup_open_runs_on_until_the_popup_closes(self):
        agent = "agent." + harness.DOMAIN
        self.service.route("/", home_page(f"window.open('https://{agent}/desk', '_blank')"))
        self.service.route("/desk", harness.page(
            "Desk", "", "setInterval(() => report({tick: true}), 100)"), host=agent)
        app = self.launch()
        main = app.window("Plenora")
        popup = app.window("Desk")
        main.close()
        self.assertEventually(lambda: main not in app.windows(), "the main window to go")
        # Still running well after: the pop-up's page goes on reporting.
        self.service.wait_report("tick", after=time.monotonic() + 0.5)
        self.assertTrue(app.running())
        popup.close()
        self.assertEqual(app.wait(), 0)


class LaunchScreen(harness.TestCase):
    def test_goes_on_to_the_home_url_replacing_itself(self):
        self.service.route("/", home_page("report({history: history.length, url: location.href})"))
        app = self.launch()
        request = self.service.wait_request("/", host=harness.DOMAIN)
        self.assertEqual((request.method, request.scheme), ("GET", "https"))
        report = self.service.wait_report("history")
        # Replaced, not pushed: the service's first page is the only history entry.
        self.assertEqual(report.data, {"history": 1, "url": harness.HOME_URL})
        self.assertTrue(app.running())

    def test_service_pages_and_their_frames_read_the_marker(self):
        frame = f"https://www.{harness.DOMAIN}/frame"
        self.service.route("/", home_page(
            "report({top: markerInfo()})", body=f"<iframe src='{frame}'></iframe>"))
        self.service.route("/frame", harness.page("Frame", "", "report({frame: markerInfo()})"),
                           host="www." + harness.DOMAIN)
        self.launch()
        expected = {"present": True, "version": "1.0.0", "frozen": True}
        self.assertEqual(self.service.wait_report("top").data["top"], expected)
        report = self.service.wait_report("frame")
        self.assertEqual(report.host, "www." + harness.DOMAIN)
        self.assertEqual(report.data["frame"], expected)

    def test_pages_can_neither_replace_nor_list_nor_redefine_the_marker(self):
        self.service.route("/", home_page("""
            const name = "__PLENORA_DESKTOP__";
            const marker = window[name];
            const attempt = (change) => {
                try { change(); return "none"; } catch (e) { return e.constructor.name; }
            };
            const strict = {
                assign: attempt(() => { "use strict"; window[name] = {version: "9.9.9"}; }),
                remove: attempt(() => { "use strict"; delete window[name]; }),
                version: attempt(() => { "use strict"; marker.version = "9.9.9"; }),
                add: attempt(() => { "use strict"; marker.extra = 1; }),
                redefine: attempt(() => Object.defineProperty(window, name, {value: {}})),
            };
            window[name] = {version: "9.9.9"};  // sloppy mode: silently ignored
            let listed = Object.keys(window).includes(name);
            for (const key in window) if (key === name) listed = true;
            const d = Object.getOwnPropertyDescriptor(window, name);
            report({strict, listed, same: window[name] === marker, version: marker.version,
                    attributes: [d.writable, d.enumerable, d.configurable, "get" in d]});"""))
        self.launch()
        self.assertEqual(self.service.wait_report("strict").data, {
            "strict": dict.fromkeys(("assign", "remove", "version", "add", "redefine"), "TypeError"),
            "listed": False, "same": True, "version": "1.0.0",
            "attributes": [False, False, False, False]})

    def test_a_cookie_the_service_sets_survives_a_restart(self):
        self.service.route("/", home_page(
            "report({loaded: true})",
            headers=[("Set-Cookie", "session=s3cr3t; Max-Age=86400; Path=/; Secure; HttpOnly")]))
        profile = self.env.new_profile()
        first = self.launch(profile=profile)
        first.window("Plenora")
        self.assertEqual(self.service.wait_request("/").cookies, {})
        self.service.wait_report("loaded")
        self.assertEqual(first.close(), 0)
        self.assertTrue(os.path.isdir(os.path.join(profile.data, APP_ID)),
                        f"no engine profile under {profile.data}")

        restarted = time.monotonic()
        self.launch(profile=profile)
        again = self.service.wait_request("/", after=restarted)
        self.assertEqual(again.cookies.get("session"), "s3cr3t")


class Keyboard(harness.TestCase):
    def test_reload_back_and_forward_keys_work_without_a_click(self):
        shows = "addEventListener('pageshow', () => report({shown: location.pathname}));"
        self.service.route("/", home_page(shows))
        self.service.route("/next", harness.page("Next", "", shows))
        app = self.launch()
        window = app.window("Plenora")
        self.service.wait_report(lambda d: d == {"shown": "/"})
        # The new window is focused by the window manager and its web view has the keys.
        self.assertEventually(window.is_active, "the new window to be active")

        def press(keys: str, shown: str) -> float:
            start = time.monotonic()
            self.display.key(keys)
            self.service.wait_report(lambda d: d == {"shown": shown}, after=start)
            return start

        reloaded = press("ctrl+r", shown="/")
        self.service.wait_request("/", after=reloaded)

        # Navigating once loaded pushes an entry (during the load it would replace).
        self.service.route("/", home_page(
            shows + "addEventListener('load', () => setTimeout(() => location.href = '/next'));"))
        press("ctrl+r", shown="/next")
        self.service.route("/", home_page(shows))
        press("alt+Left", shown="/")
        press("alt+Right", shown="/next")


    def test_alt_left_in_a_text_field_is_left_to_the_field(self):
        shows = "addEventListener('pageshow', () => report({shown: location.pathname}));"
        self.service.route("/", home_page(
            shows + "addEventListener('load', () => setTimeout(() => location.href = '/field'));"))
        self.service.route("/field", harness.page("Field", "<input id=field value=text>", shows + harness.LATER_KEYS + """
            report({field: DOC});
            field.focus();
            field.addEventListener("keydown", (e) => {
                if (e.key === "ArrowLeft") report({key: e.key, alt: e.altKey, taken: e.defaultPrevented});
            });"""))
        app = self.launch()
        window = app.window("Plenora")
        self.service.wait_report(lambda d: d == {"shown": "/field"})
        doc = self.service.wait_report("field").data["field"]
        self.assertEventually(window.is_active, "the new window to be active")
        pressed = time.monotonic()
        self.display.key("alt+Left")
        self.assertEqual(self.service.wait_report("key", after=pressed).data,
                         {"key": "ArrowLeft", "alt": True, "taken": False})
        # Going back would have begun to unload the page by the later keys.
        self.assertEqual(self.later_keys(window), {"later": doc, "leaving": False})
        self.assertEqual([r.data for r in self.service.reports
                          if r.time > pressed and "shown" in r.data], [])


class StartedOffline(harness.TestCase):
    start_online = False

    def test_notice_shows_then_the_page_goes_on_by_itself_when_online(self):
        self.service.route("/", home_page("report({online: navigator.onLine})"))
        app = self.launch()
        window = app.window("Plenora")
        self.assertEventually(lambda: window.screenshot().count(INK) > 1500,
                              "the offline notice with its button")
        self.assertEqual([r for r in self.service.requests if r.path == "/"], [])

        online = time.monotonic()
        self.network.online()
        self.service.wait_request("/", host=harness.DOMAIN, after=online)
        self.assertEqual(self.service.wait_report("online").data, {"online": True})


class FailedStart(harness.TestCase):
    def test_exits_with_failure_and_a_diagnostic(self):
        app = self.launch(display=False)
        status = app.wait()
        self.assertNotEqual(status, 0)
        self.assertIn("Plenora couldn't start", app.stderr)

    def test_a_copy_without_its_page_scripts_extension_fails_to_set_up(self):
        # A moved binary: its main window could show pages without the marker and shortcuts.
        moved = os.path.join(self.env.tmp, "moved")
        os.makedirs(moved, exist_ok=True)
        program = os.path.join(moved, "plenora")
        shutil.copy(harness.program_path(), program)
        self.service.route("/", home_page("report({loaded: true})"))
        app = self.launch(argv=[program])
        self.assertNotEqual(app.wait(), 0)
        self.assertIn("Failed to setup app: ", app.stderr)
        self.assertIn("libplenora-page-scripts.so", app.stderr)
        self.assertEqual(self.service.requests, [])


if __name__ == "__main__":
    harness.main()
