#!/usr/bin/env python3
"""The program's own UI as a screen reader meets it, through the accessibility bus: what
has the focus, and the names and descriptions read with it. No speech is checked."""

import time

import harness
from accessibility import AccessibilityBus, Node

OFFLINE_NOTICE = ("You're offline Plenora needs the internet. "
                  "It opens by itself as soon as you're back online.")


class ScreenReader(harness.TestCase):
    bus: AccessibilityBus | None = None

    def setUp(self) -> None:
        super().setUp()
        # One bus for the file's display, which every test here shares.
        if ScreenReader.bus is None:
            ScreenReader.bus = AccessibilityBus(self.display)

    @classmethod
    def tearDownClass(cls) -> None:
        if ScreenReader.bus:
            ScreenReader.bus.close()
            ScreenReader.bus = None

    def launch_read(self, **kw) -> harness.App:
        return self.launch(accessibility=True, **kw)

    def wait_focused(self, app: harness.App, expected: Node) -> None:
        self.assertEventuallyEqual(lambda: self.bus.focused(app.pid), expected, "the focus")

    def test_the_offline_launch_screen_focuses_try_again_described_by_the_notice(self):
        self.network.offline()
        app = self.launch_read()
        app.window("Plenora")
        self.wait_focused(app, Node("push button", "Try again", OFFLINE_NOTICE))

    def test_the_error_page_focuses_try_again_and_keeps_it_at_each_retry(self):
        def reset(_request):
            raise ConnectionResetError("dropped on purpose")
        self.service.route("/", reset)
        app = self.launch_read()
        app.window("Plenora")
        first = self.service.wait_request("/")
        self.wait_focused(app, Node(
            "push button", "Try again",
            "Can't reach Plenora The connection was interrupted. This window tries again by itself."))
        self.assertEqual(self.bus.find(app.pid, "heading"), [Node("heading", "Can't reach Plenora", "")])

        # The page's own retry, a few seconds later: the button has the focus again,
        # and is not read with the same words again.
        self.service.wait_request("/", after=first.time + 0.01)
        self.wait_focused(app, Node("push button", "Try again", ""))

    def test_the_error_page_names_the_program_only_for_the_services_own_origins(self):
        # Nothing listens there. (Port 1 is one the engine refuses to use at all.)
        other = f"{harness.DOMAIN}:8443"
        self.service.route("/", harness.page("Home", "", f"location.href = 'https://{other}/';"))
        app = self.launch_read()
        app.window("Plenora")
        self.assertEventuallyEqual(lambda: self.bus.find(app.pid, "heading"),
                                   [Node("heading", f"Can't reach {other}", "")],
                                   "the error page's heading")

    def test_the_prompt_is_named_plenora_and_after_escape_keys_reach_the_page(self):
        self.service.route("/", harness.page("Home", "", """
document.documentElement.style.height = '100%';
document.body.style.height = '100%';
addEventListener('click', () => Notification.requestPermission().then(answer => report({answer})));
addEventListener('keydown', event => report({key: event.key}));
report({ready: true});
"""))
        app = self.launch_read()
        main = app.window("Plenora")
        self.service.wait_report("ready")
        x, y, w, h = main.geometry()
        self.display.xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
        prompt = harness.wait_until(lambda: next((w for w in app.windows() if w != main), None),
                                    what="the prompt")
        self.assertEventually(lambda: self.bus.find(app.pid, "alert", "Plenora"),
                              "the prompt named Plenora")

        prompt.key("Escape")
        self.assertEqual(self.service.wait_report("answer").data["answer"], "denied")
        harness.wait_until(main.is_active, what="the window active again")
        typed = time.monotonic()
        self.display.key("x")
        self.assertEqual(self.service.wait_report("key", after=typed).data["key"], "x")

    def test_the_find_bars_widgets_are_named_and_the_count_describes_the_field(self):
        self.service.route("/", harness.page("Home", "<p>ticket one</p><p>ticket two</p>",
                                             "report({ready: true})"))
        app = self.launch_read()
        main = app.window("Plenora")
        self.service.wait_report("ready")
        main.key("ctrl+f")
        self.display.xdotool("type", "ticket")
        field = Node("text", "Find in page", "1 of 2")
        self.wait_focused(app, field)
        buttons = [n.name for n in self.bus.find(app.pid, "push button")]
        for name in ("Previous match", "Next match", "Close find bar"):
            self.assertIn(name, buttons)


if __name__ == "__main__":
    harness.main()
