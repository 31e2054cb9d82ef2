#!/usr/bin/env python3
"""Pages' permission requests end to end: the prompt over the window, the answers kept
in the profile, and notifications reaching the desktop's notification service."""

import json
import os
import subprocess
import time

import harness

HOME = harness.HOME_URL
ORIGIN = HOME.rstrip("/")
RECORDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notification_recorder.py")

# WebKit asks only on a user's gesture: a click anywhere in the page runs onClick.
ASK_NOTIFICATIONS = """
document.documentElement.style.height = '100%';
document.body.style.height = '100%';
function onClick(fn) { addEventListener('click', fn); report({ready: true}); }
async function ask() {
  const query = await navigator.permissions.query({name: 'notifications'});
  report({before: Notification.permission, query: query.state});
  const answer = await Notification.requestPermission();
  report({answer, after: (await navigator.permissions.query({name: 'notifications'})).state});
  return answer;
}
"""


class Notifications:
    """The recorder on the test display's session bus."""

    def __init__(self, display: harness.Display, folder: str):
        self.file = os.path.join(folder, "notifications.jsonl")
        open(self.file, "w").close()
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", RECORDER, self.file], env=dict(os.environ, **display.env),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            preexec_fn=harness.desktop_service)
        if self.proc.stdout.readline().strip() != "ready":
            raise harness.HarnessError("the notification recorder did not start")

    def shown(self) -> list[dict]:
        with open(self.file) as f:
            return [json.loads(line) for line in f if line.strip()]

    def click(self, nid: int) -> None:
        self.proc.stdin.write(f"click {nid}\n")
        self.proc.stdin.flush()

    def close(self) -> None:
        self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()


class Microphone:
    """A PulseAudio server in a profile's runtime folder whose one microphone is a virtual
    source over a silent sink's monitor."""

    def __init__(self, env: harness.Environment, profile: harness.Profile):
        self.proc = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disable-shm",
             "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=speaker",
             "--load=module-virtual-source source_name=mic master=speaker.monitor"],
            env=env.process_env(profile), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = os.path.join(profile.runtime, "pulse", "native")
        harness.wait_until(lambda: os.path.exists(socket) or self.proc.poll() is not None,
                           what="the sound server")
        if self.proc.poll() is not None:
            raise harness.HarnessError("the sound server did not start")

    def close(self) -> None:
        self.proc.kill()
        self.proc.wait()


class Permissions(harness.TestCase):
    def open_page(self, script: str, profile=None):
        self.service.route("/", harness.page("Home", "", script))
        app = self.launch(profile=profile)
        main = app.window("Plenora")
        return app, main

    def click_page(self, main, after: float = 0.0) -> float:
        """Clicks the middle of the page once its script has run; returns when it clicked,
        which is before anything the click makes reports."""
        self.service.wait_report("ready", after=after)
        x, y, w, h = main.geometry()
        clicked = time.monotonic()
        self.display.xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
        return clicked

    def prompt(self, app, owner, *others) -> harness.Window:
        """The prompt: a further window of the program, over owner's."""
        def find():
            new = [w for w in app.windows() if w != owner and w not in others]
            return new[0] if new else None
        dialog = harness.wait_until(find, what="the permission prompt")
        transient = self.display.xprop("-id", str(dialog.id), "WM_TRANSIENT_FOR")
        self.assertTrue(transient.rstrip().endswith(hex(owner.id)), transient)
        return dialog

    def answer(self, dialog: harness.Window, keys: str) -> None:
        """Types keys into the prompt until it takes them: its buttons take no input for
        the first half second it is up. Only while it is the active window, so that no key
        reaches the page once it has gone."""
        while dialog.is_viewable():
            dialog.activate()
            if dialog.is_active():
                self.display.key(keys)
            # A button pressed from the keyboard answers once GTK has shown it pressed.
            deadline = time.monotonic() + 0.4
            while dialog.is_viewable() and time.monotonic() < deadline:
                time.sleep(0.05)

    def click_at(self, window, fx: float, fy: float) -> None:
        x, y, w, h = window.geometry()
        self.display.xdotool("mousemove", str(x + int(w * fx)), str(y + int(h * fy)), "click", "1")

    def assertNoPrompt(self, app, main) -> None:
        self.assertEqual([w for w in app.windows() if w != main], [])

    def test_allow_is_remembered_and_notifications_reach_the_desktop(self):
        notifications = Notifications(self.display, self.env.tmp)
        self.addCleanup(notifications.close)
        script = ASK_NOTIFICATIONS + """
onClick(() => ask().then(answer => {
  if (answer !== 'granted') return;
  const n = new Notification('Reminder', {body: 'Stand-up in five minutes'});
  n.onclick = () => report({clicked: true});
}));
"""
        app, main = self.open_page(script)
        self.click_page(main)
        self.assertEqual(self.service.wait_report("before").data,
                         {"before": "default", "query": "prompt"})
        dialog = self.prompt(app, main)
        self.assertEqual(dialog.title(), "Plenora")
        self.answer(dialog, "alt+a")
        self.assertEqual(self.service.wait_report("answer").data,
                         {"answer": "granted", "after": "granted"})
        shown = harness.wait_until(notifications.shown, what="a notification on the desktop")
        self.assertEqual((shown[0]["summary"], shown[0]["body"]),
                         ("Reminder", "Stand-up in five minutes"))

        # A click on it brings the window back from the task bar.
        main.minimize()
        harness.wait_until(lambda: "HIDDEN" in main.state(), what="the window minimised")
        clicked_after = time.monotonic()
        notifications.click(shown[0]["id"])
        self.service.wait_report("clicked", after=clicked_after)
        harness.wait_until(lambda: "HIDDEN" not in main.state() and main.is_active(),
                           what=lambda: f"the window back in front (state {sorted(main.state())}, "
                                        f"active: {main.is_active()})")
        self.assertEqual(app.close(), 0)

        # A new run with the same profile is not asked again.
        again, main = self.open_page(script, profile=app.profile)
        started = again.started
        self.click_page(main, after=started)
        self.assertEqual(self.service.wait_report("answer", after=started).data,
                         {"answer": "granted", "after": "granted"})
        self.assertNoPrompt(again, main)
        self.assertEqual(again.close(), 0)

    def test_block_is_remembered(self):
        app, main = self.open_page(ASK_NOTIFICATIONS + "onClick(ask);")
        self.click_page(main)
        self.answer(self.prompt(app, main), "alt+b")
        self.assertEqual(self.service.wait_report("answer").data,
                         {"answer": "denied", "after": "denied"})
        self.assertEqual(app.close(), 0)

        again, main = self.open_page(ASK_NOTIFICATIONS + "onClick(ask);", profile=app.profile)
        self.click_page(main, after=again.started)
        # WebKit shows a page a blocked state as "default" / "prompt" until the page has
        # been denied in this run, so only the answer tells.
        self.assertEqual(self.service.wait_report("answer", after=again.started).data["answer"],
                         "denied")
        self.assertNoPrompt(again, main)
        self.assertEqual(again.close(), 0)

    def test_escape_denies_this_request_only(self):
        app, main = self.open_page(ASK_NOTIFICATIONS + "onClick(ask);")
        self.click_page(main)
        self.prompt(app, main).key("Escape")
        self.assertEqual(self.service.wait_report("answer").data,
                         {"answer": "denied", "after": "prompt"})
        harness.wait_until(lambda: not [w for w in app.windows() if w != main],
                           what="the prompt closed")

        asked_again = time.monotonic()
        self.click_page(main)
        self.answer(self.prompt(app, main), "alt+a")
        self.assertEqual(self.service.wait_report("answer", after=asked_again).data,
                         {"answer": "granted", "after": "granted"})
        self.assertEqual(app.close(), 0)

    def test_location_is_asked_and_without_a_location_service_unavailable(self):
        script = ASK_NOTIFICATIONS + """
const query = () => navigator.permissions.query({name: 'geolocation'}).then(q => q.state);
onClick(() => navigator.geolocation.getCurrentPosition(
  async () => report({position: 'known', state: await query()}),
  async error => report({position: error.code, state: await query()})));
"""
        app, main = self.open_page(script)
        self.click_page(main)
        self.answer(self.prompt(app, main), "alt+a")
        # The system's location service (GeoClue) is not on this bus.
        self.assertEqual(self.service.wait_report("position").data,
                         {"position": 2, "state": "granted"})  # POSITION_UNAVAILABLE
        self.assertEqual(app.close(), 0)

    def test_clipboard_reading_is_asked_then_remembered(self):
        script = ASK_NOTIFICATIONS + """
let reads = 0;
onClick(() => navigator.clipboard.readText().then(
  text => report({read: ++reads, text}), error => report({read: ++reads, text: error.name})));
"""
        app, main = self.open_page(script)
        self.click_page(main)
        self.answer(self.prompt(app, main), "alt+a")
        self.assertEqual(self.service.wait_report("read").data, {"read": 1, "text": ""})
        self.assertEqual(app.close(), 0)

        # Allowed for the site: a later run reads without asking.
        again, main = self.open_page(script, profile=app.profile)
        self.click_page(main, after=again.started)
        self.assertEqual(self.service.wait_report("read", after=again.started).data,
                         {"read": 1, "text": ""})
        self.assertNoPrompt(again, main)
        self.assertEqual(again.close(), 0)

    def test_a_frame_of_another_site_is_refused_whatever_the_service_was_allowed(self):
        profile = self.env.new_profile()
        folder = os.path.join(profile.data, harness.APP_ID)
        os.makedirs(folder)
        with open(os.path.join(folder, "permissions.json"), "w") as f:
            json.dump({"answers": [{"site": ORIGIN, "kind": kind, "answer": "allow"}
                                   for kind in ("clipboard_read", "location", "notifications")]}, f)
        ask = ASK_NOTIFICATIONS.replace("report({ready: true})", "report({ready: location.host})") + """
const named = error => error.name || error.code;
onClick(async () => report({
  clipboard: await navigator.clipboard.readText().then(() => 'read', named),
  location: await new Promise(done => navigator.geolocation.getCurrentPosition(
    () => done('known'), error => done(error.code))),
  query: (await navigator.permissions.query({name: 'geolocation'})).state,
  notifications: await Notification.requestPermission(),
  microphone: await navigator.mediaDevices.getUserMedia({audio: true}).then(() => 'on', named),
}));
"""
        self.service.route("/frame", harness.page("Frame", "", ask))
        self.service.route("/frame", harness.page("Frame", "", ask), host="example.org")
        # The other site's frame above, one of the service's own below; the service
        # even lets the other site's frame ask.
        place = "position:fixed;left:0;width:100%;height:50%;border:0"
        self.service.route("/", harness.page("Home", f"""
<iframe src="https://example.org/frame" allow="clipboard-read; geolocation; microphone"
  style="{place};top:0"></iframe>
<iframe src="/frame" style="{place};top:50%"></iframe>"""))
        app = self.launch(profile=profile)
        main = app.window("Plenora")
        for host in ("example.org", harness.DOMAIN):
            self.service.wait_report(lambda d, host=host: d.get("ready") == host)

        asked = time.monotonic()
        self.click_at(main, 0.5, 0.25)
        report = self.service.wait_report("clipboard", after=asked)
        self.assertEqual((report.host, report.data), ("example.org", {
            "clipboard": "NotAllowedError", "location": 1, "query": "denied",
            "notifications": "denied", "microphone": "NotAllowedError"}))
        self.assertNoPrompt(app, main)

        # The service's own frame is answered as its page is: from the stored answers
        # (no location service here, and no microphone at all).
        asked = time.monotonic()
        self.click_at(main, 0.5, 0.75)
        report = self.service.wait_report("clipboard", after=asked)
        self.assertEqual((report.host, report.data), (harness.DOMAIN, {
            "clipboard": "read", "location": 2, "query": "granted",
            "notifications": "granted", "microphone": "OverconstrainedError"}))
        self.assertNoPrompt(app, main)
        self.assertEqual(app.close(), 0)

    def test_a_kind_dismissed_three_times_is_refused_without_asking_for_the_run(self):
        app, main = self.open_page(ASK_NOTIFICATIONS + "onClick(ask);")
        for _ in range(3):
            asked = self.click_page(main)
            self.prompt(app, main).key("Escape")
            self.assertEqual(self.service.wait_report("answer", after=asked).data["answer"], "denied")
            harness.wait_until(lambda: not [w for w in app.windows() if w != main],
                               what="the prompt closed")
        asked = self.click_page(main)
        self.assertEqual(self.service.wait_report("answer", after=asked).data["answer"], "denied")
        self.assertNoPrompt(app, main)
        self.assertEqual(app.close(), 0)

    def test_the_microphone_allowed_is_remembered(self):
        profile = self.env.new_profile()
        self.addCleanup(Microphone(self.env, profile).close)
        script = ASK_NOTIFICATIONS + """
const microphones = async () => (await navigator.mediaDevices.enumerateDevices())
  .filter(device => device.kind === 'audioinput').map(device => device.label);
microphones().then(labels => report({before: labels}));
onClick(() => navigator.mediaDevices.getUserMedia({audio: true}).then(
  async stream => report({tracks: stream.getAudioTracks().length, labels: await microphones()}),
  error => report({tracks: error.name})));
"""
        app, main = self.open_page(script, profile=profile)
        # Device names stay hidden until the microphone is allowed.
        self.assertEqual(self.service.wait_report("before").data, {"before": [""]})
        self.click_page(main)
        self.answer(self.prompt(app, main), "alt+a")
        granted = self.service.wait_report("tracks").data
        self.assertEqual(granted["tracks"], 1)
        self.assertEqual(len(granted["labels"]), 1)
        self.assertIn("mic", granted["labels"][0])
        self.assertEqual(app.close(), 0)

        again, main = self.open_page(script, profile=profile)
        self.click_page(main, after=again.started)
        self.assertEqual(self.service.wait_report("tracks", after=again.started).data, granted)
        self.assertNoPrompt(again, main)
        self.assertEqual(again.close(), 0)

    def test_a_popup_asks_over_its_own_window_for_its_own_origin(self):
        agent = f"https://agent.{harness.DOMAIN}"
        self.service.route("/popup", harness.page("Agent", "", ASK_NOTIFICATIONS + "onClick(ask);"),
                           host=f"agent.{harness.DOMAIN}")
        # The main page's first click opens the pop-up, the next one asks.
        app, main = self.open_page(
            ASK_NOTIFICATIONS + f"let clicks = 0; onClick(() => clicks++ ? ask() : open('{agent}/popup'));")
        opened = self.click_page(main)
        popup = app.window("Agent")
        popup.activate()
        self.click_page(popup, after=opened)
        self.answer(self.prompt(app, popup, main), "alt+a")
        self.assertEqual(self.service.wait_report("answer").host, f"agent.{harness.DOMAIN}")

        # Granted to the agent subdomain only: the main window's origin is still asked.
        asked = time.monotonic()
        main.activate()
        harness.wait_until(main.is_active, what="the main window focused")
        self.click_page(main)
        self.prompt(app, main, popup).key("Escape")
        report = self.service.wait_report("answer", after=asked)
        self.assertEqual((report.host, report.data["answer"]), (harness.DOMAIN, "denied"))
        self.assertEqual(app.close(), 0)

    def test_an_answer_in_one_window_settles_the_same_question_in_another(self):
        self.service.route("/second", harness.page("Second", "", ASK_NOTIFICATIONS + "onClick(ask);"))
        # A click in the main page opens the second window; a key asks (the second
        # window covers the main page's middle).
        app, main = self.open_page(
            ASK_NOTIFICATIONS + "onClick(() => open('/second')); addEventListener('keydown', ask);")
        opened = self.click_page(main)
        second = app.window("Second")
        second.activate()
        self.click_page(second, after=opened)
        first_prompt = self.prompt(app, second, main)
        # The window manager focuses a new prompt; only then is the focus main's to take.
        harness.wait_until(first_prompt.is_active, what="the prompt focused")
        main.activate()
        harness.wait_until(main.is_active, what="the main window focused")
        self.display.key("space")
        prompt = self.prompt(app, main, second, first_prompt)

        answered = time.monotonic()
        self.answer(prompt, "alt+a")

        def answers():
            got = [r.data for r in self.service.reports if r.time > answered and "answer" in r.data]
            return got if len(got) == 2 else None
        self.assertEqual(harness.wait_until(answers, what="both pages answered"),
                         [{"answer": "granted", "after": "granted"}] * 2)
        harness.wait_until(lambda: len(app.windows()) == 2, what="no prompt left")
        self.assertEqual(app.close(), 0)

    def test_a_prompt_left_open_is_withdrawn_with_its_page_or_window(self):
        # The page goes on once the service has a /go for it, that is once the prompt is up.
        script = ASK_NOTIFICATIONS + """
const go = () => fetch('/go').then(r => r.ok ? location.assign('/next') : setTimeout(go, 50));
onClick(() => { ask(); go(); });
"""
        self.service.route("/next", harness.page("Next", "", """
navigator.permissions.query({name: 'notifications'}).then(q => report({next: q.state}));
"""))
        app, main = self.open_page(script)
        self.click_page(main)
        self.prompt(app, main)
        self.service.route("/go", harness.Response(204, "", "text/plain"))
        # The page goes on while the prompt is open: the prompt goes with it, and
        # nothing is remembered.
        self.assertEqual(self.service.wait_report("next").data, {"next": "prompt"})
        harness.wait_until(lambda: not [w for w in app.windows() if w != main],
                           what="the prompt withdrawn")
        main.close()
        self.assertEqual(app.wait(), 0)

        # A window closed while its prompt is open ends the program normally.
        again, main = self.open_page(ASK_NOTIFICATIONS + "onClick(ask);", profile=app.profile)
        self.click_page(main, after=again.started)
        self.prompt(again, main)
        main.close()
        self.assertEqual(again.wait(), 0)


if __name__ == "__main__":
    harness.main()
