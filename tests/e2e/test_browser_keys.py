#!/usr/bin/env python3
"""The browser keys every window gets: find in page, print, reload, and in pop-ups the history keys."""

import time

import harness

# A page long enough to scroll, with one word to find far down. It reports the
# selection, its own height (the find bar takes room above it) and every
# plain key press that reaches it.
WATCHER = """
    document.addEventListener('selectionchange', () =>
        report({selection: getSelection().toString()}));
    addEventListener('resize', () => report({height: innerHeight}));
    addEventListener('keydown', (e) => {
        if (!e.ctrlKey && !e.altKey && e.key.length === 1) report({key: e.key});
    });
    report({height: innerHeight});
"""
FILLER = "<p>Lorem ipsum dolor sit amet.</p>" * 80
LONG_PAGE = FILLER + "<p id=target>Here is the Needle you look for.</p>" + FILLER


class FindInPage(harness.TestCase):
    def launch_on(self, script: str):
        self.service.route("/", harness.page("Home", LONG_PAGE, WATCHER + script))
        app = self.launch()
        window = app.window("Plenora")
        full = self.service.wait_report("height").data["height"]
        self.assertEventually(window.is_active, "the new window to be active")
        return app, window, full

    def test_ctrl_f_finds_a_word_and_escape_gives_the_page_back(self):
        app, window, full = self.launch_on("")
        started = time.monotonic()
        self.display.key("ctrl+f")
        shrunk = self.service.wait_report(lambda d: d.get("height", full) < full, after=started)
        self.assertLess(full - shrunk.data["height"], 80, "a slim bar")

        self.display.xdotool("type", "--delay", "30", "needle")
        self.display.key("Return")
        # Case-insensitive: the page's own "Needle" is selected.
        self.service.wait_report(lambda d: d.get("selection") == "Needle", after=started)
        self.assertEqual([r.data for r in self.service.reports
                          if r.time >= started and "key" in r.data], [],
                         "keys typed into the find field reached the page")

        closed = time.monotonic()
        self.display.key("Escape")
        self.service.wait_report(lambda d: d.get("height") == full, after=closed)
        self.display.key("x")
        self.service.wait_report(lambda d: d.get("key") == "x", after=closed)
        self.assertTrue(app.running())

    def set_layout(self, layout: str) -> None:
        # setxkbmap now and then fails to load a keymap while other servers
        # compile theirs; the next try loads it.
        harness.wait_until(lambda: self.display.tool("setxkbmap", "-layout", layout,
                                                     check=False).returncode == 0,
                           10, f"the {layout} keyboard layout")

    def test_ctrl_f_on_a_cyrillic_layout_is_the_f_key(self):
        self.set_layout("ru,us")
        self.addCleanup(self.set_layout, "us")
        app, window, full = self.launch_on("")
        started = time.monotonic()
        self.display.key("ctrl+Cyrillic_a")  # the key that is F in the us group
        self.service.wait_report(lambda d: d.get("height", full) < full, after=started)

    def test_a_page_that_takes_ctrl_f_keeps_it(self):
        app, window, full = self.launch_on("""
            addEventListener('keydown', (e) => {
                if (e.ctrlKey && e.key === 'f') { e.preventDefault(); report({taken: true}); }
            });""")
        started = time.monotonic()
        self.display.key("ctrl+f")
        self.service.wait_report("taken", after=started)
        self.display.key("x")
        self.service.wait_report(lambda d: d.get("key") == "x", after=started)
        self.assertEqual([r.data for r in self.service.reports
                          if r.time >= started and "height" in r.data], [], "a find bar opened")


class Print(harness.TestCase):
    def test_ctrl_p_opens_the_print_dialog_over_the_window(self):
        self.service.route("/", harness.page("Home", "<p>Print me</p>", "report({loaded: true})"))
        app = self.launch()
        window = app.window("Plenora")
        self.service.wait_report("loaded")
        self.assertEventually(window.is_active, "the new window to be active")
        self.display.key("ctrl+p")
        dialog = app.window("Print")
        transient = self.display.xprop("-id", str(dialog.id), "WM_TRANSIENT_FOR")
        self.assertEqual(int(transient.split()[-1], 16), window.id)
        dialog.key("Escape")
        self.assertEventually(lambda: dialog not in app.windows(), "the dialog to close")
        self.assertEqual(app.windows(), [window])


class Reload(harness.TestCase):
    def test_f5_and_ctrl_r_reload_the_main_window_once(self):
        self.service.route("/", harness.page(
            "Home", "", harness.LATER_KEYS + "addEventListener('pageshow', () => report({shown: DOC}))"))
        app = self.launch()
        window = app.window("Plenora")
        self.service.wait_report("shown")
        self.assertEventually(window.is_active, "the new window to be active")
        for keys in ("F5", "ctrl+r"):
            with self.subTest(keys=keys):
                pressed = time.monotonic()
                self.display.key(keys)
                shown = self.service.wait_report("shown", after=pressed).data["shown"]
                # A second reload would have begun to unload the page by the later keys.
                self.assertEqual(self.later_keys(window), {"later": shown, "leaving": False})
                loads = [r for r in self.service.requests if r.path == "/" and r.time >= pressed]
                self.assertEqual(len(loads), 1)


class Popup(harness.TestCase):
    def test_a_popup_takes_reload_back_and_forward_itself(self):
        agent = "agent." + harness.DOMAIN
        shows = "addEventListener('pageshow', () => report({shown: location.pathname}));"
        self.service.route("/", harness.page("Home", "", f"window.open('https://{agent}/desk')"))
        self.service.route("/desk", harness.page("Desk", "", shows), host=agent)
        self.service.route("/next", harness.page("Next", "", shows), host=agent)
        app = self.launch()
        popup = app.window("Desk")
        self.service.wait_report(lambda d: d == {"shown": "/desk"})

        def press(keys: str, shown: str) -> float:
            start = time.monotonic()
            popup.key(keys)
            self.service.wait_report(lambda d: d == {"shown": shown}, after=start)
            return start

        reloaded = press("ctrl+r", shown="/desk")
        self.service.wait_request("/desk", after=reloaded)
        self.service.route("/desk", harness.page(
            "Desk", "", shows + "addEventListener('load', () => setTimeout(() => location.href = '/next'));"),
            host=agent)
        press("F5", shown="/next")
        self.service.route("/desk", harness.page("Desk", "", shows), host=agent)
        press("alt+Left", shown="/desk")
        press("alt+Right", shown="/next")

    def test_alt_left_is_left_to_the_page_in_a_popup_that_takes_it_and_in_a_main_window_field(self):
        agent = "agent." + harness.DOMAIN
        shows = harness.LATER_KEYS + """addEventListener('pageshow', () =>
            report({shown: location.host + location.pathname, doc: DOC}));"""
        goes_on = "addEventListener('load', () => setTimeout(() => location.href = '/next'));"
        seen = """addEventListener('keydown', (e) => {
            if (!e.altKey || e.key !== 'ArrowLeft') return;
            if (location.host.startsWith('agent.')) e.preventDefault();
            report({seen: document.activeElement.id || location.host});
        });"""
        opens = f"window.open('https://{agent}/desk');"
        self.service.route("/", harness.page("Home", "", shows + goes_on))
        # The pop-up takes the focus from the field as it opens; the field
        # takes it back whenever the main window is activated.
        refocus = "addEventListener('focus', () => field.focus());"
        self.service.route("/next", harness.page("Next", "<input id=field autofocus>",
                                                 shows + seen + refocus + opens))
        self.service.route("/desk", harness.page("Desk", "", shows + goes_on), host=agent)
        self.service.route("/next", harness.page("Kept", "", shows + seen), host=agent)
        app = self.launch()
        main = app.window("Plenora")
        popup = app.window("Kept")
        docs = {"field": self.service.wait_report(
                    lambda d: d.get("shown") == harness.DOMAIN + "/next").data["doc"],
                agent: self.service.wait_report(
                    lambda d: d.get("shown") == agent + "/next").data["doc"]}

        for window, target in ((main, "field"), (popup, agent)):
            with self.subTest(target=target):
                pressed = time.monotonic()
                window.key("alt+Left")
                self.assertEqual(self.service.wait_report("seen", after=pressed).data,
                                 {"seen": target})
                # A step back would have begun to unload the page by the later keys.
                self.assertEqual(self.later_keys(window),
                                 {"later": docs[target], "leaving": False})
                self.assertEqual([r.data for r in self.service.reports
                                  if r.time >= pressed and "shown" in r.data], [])


if __name__ == "__main__":
    harness.main()
