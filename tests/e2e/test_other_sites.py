#!/usr/bin/env python3
"""What a page of another site in the main window may hand to the system, open and
download, beside the service's own page doing the same things."""

import os

import harness

DOMAIN = harness.DOMAIN
SCHEME = "plenora-test"

# At load, by script: a link to another application, blank and data pop-ups and a
# download. On each click anywhere in the page: a link to another application, the
# fourth one a mail link.
SITE_SCRIPT = f"""
document.documentElement.style.height = '100%';
document.body.style.height = '100%';
const sleep = ms => new Promise(done => setTimeout(done, ms));
function follow(href, download) {{
  const a = document.createElement('a');
  a.href = href;
  if (download) a.download = '';
  document.body.appendChild(a);
  a.click();
}}
let clicks = 0;
addEventListener('click', event => {{
  if (!event.isTrusted) return;  // the script's own link clicks bubble here too
  clicks++;
  location.href = clicks === 4 ? 'mailto:someone@example.org' : '{SCHEME}://clicked?n=' + clicks;
}});
addEventListener('load', async () => {{
  follow('{SCHEME}://at-load');
  await sleep(300);
  const blank = window.open('about:blank');
  const data = window.open('data:text/html,<title>Sign in</title>');
  await sleep(300);
  follow('/file.bin', true);
  await sleep(1000);
  report({{ready: true, blank: blank !== null, data: data !== null}});
  if (blank) blank.close();
  if (data) data.close();
}});
"""


class OtherSites(harness.TestCase):
    def serve(self, host: str) -> None:
        self.service.route("/page", harness.page("A site", "", SITE_SCRIPT), host=host)
        self.service.route("/file.bin", harness.Response(
            body=b"chosen by the page", content_type="application/octet-stream",
            headers=[("Content-Disposition", f'attachment; filename="from-{host}.bin"')]),
            host=host)

    def launch_on(self, host: str):
        """The main window on host's page, reached by a link from the service's home."""
        profile = self.env.new_profile()
        profile.handle_scheme(SCHEME)
        self.serve(host)
        if host != DOMAIN:
            self.service.route("/", harness.page("Home", "", f"""
                addEventListener('load', () => setTimeout(() => {{
                  const a = document.createElement('a');
                  a.href = 'https://{host}/page';
                  document.body.appendChild(a);
                  a.click();
                }}, 0));"""))
        else:
            self.service.route("/", harness.Response(status=302, headers=[("Location", "/page")]))
        app = self.launch(profile=profile)
        main = app.window("Plenora")
        ready = self.service.wait_report("ready")
        self.assertEqual(ready.host, host)
        return app, main, ready.data

    def click_page(self, main: harness.Window) -> None:
        x, y, w, h = main.geometry()
        self.display.xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")

    def question(self, app: harness.App, main: harness.Window) -> harness.Window:
        def find():
            new = [w for w in app.windows() if w != main]
            return new[0] if new else None
        dialog = harness.wait_until(find, what="the question over the window")
        transient = self.display.xprop("-id", str(dialog.id), "WM_TRANSIENT_FOR")
        self.assertTrue(transient.rstrip().endswith(hex(main.id)), transient)
        self.assertEqual(dialog.title(), "Plenora")
        return dialog

    def press_until_closed(self, app, main, dialog: harness.Window, key: str) -> None:
        # The buttons take no input for a moment after the question appears.
        def answered():
            if [w for w in app.windows() if w != main]:
                dialog.key(key)
                return False
            return True
        harness.wait_until(answered, what=f"the question answered with {key}", interval=0.2)

    def screenshot(self, name: str) -> None:
        folder = os.environ.get("PLENORA_E2E_ARTIFACTS")
        if folder:
            self.display.screenshot().save_png(os.path.join(folder, name))

    def test_another_sites_page_hands_over_only_what_the_user_clicked_and_confirmed(self):
        host = "example.org"
        app, main, ready = self.launch_on(host)
        profile = app.profile
        # At load: no pop-up window of any kind, and the download was asked for.
        self.assertEqual(ready, {"ready": True, "blank": False, "data": False})
        self.service.wait_request("/file.bin", host=host)
        main.ping()
        self.assertEqual(app.windows(), [main])

        # A click asks first; Return takes the default, Cancel.
        self.click_page(main)
        dialog = self.question(app, main)
        self.screenshot("other-site-question.png")
        self.press_until_closed(app, main, dialog, "Return")
        # The next click asks again, and Open hands it over.
        self.click_page(main)
        self.press_until_closed(app, main, self.question(app, main), "alt+o")
        profile.wait_handoff(f"{SCHEME}://clicked?n=2")
        # The Open holds for this site and scheme: the next click goes unasked.
        self.click_page(main)
        profile.wait_handoff(f"{SCHEME}://clicked?n=3")
        self.assertEqual(app.windows(), [main])
        # Another scheme is asked anew; Escape cancels.
        self.click_page(main)
        self.press_until_closed(app, main, self.question(app, main), "Escape")

        # The engine asks in turn: the link at load came before those the clicks made.
        self.assertEqual(profile.settled_handoffs(),
                         [f"{SCHEME}://clicked?n=2", f"{SCHEME}://clicked?n=3"])
        self.assertEqual(os.listdir(profile.downloads), [])
        main.ping()
        self.assertEqual(app.windows(), [main])
        self.assertEqual(app.close(), 0)

    def test_the_services_own_page_does_the_same_as_always(self):
        app, main, ready = self.launch_on(DOMAIN)
        profile = app.profile
        self.assertEqual(ready, {"ready": True, "blank": True, "data": True})
        profile.wait_handoff(f"{SCHEME}://at-load")
        saved = os.path.join(profile.downloads, f"from-{DOMAIN}.bin")
        harness.wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0,
                           what=f"{saved} written")
        harness.wait_until(lambda: app.windows() == [main], what="the pop-ups closed by the page")

        self.click_page(main)
        profile.wait_handoff(f"{SCHEME}://clicked?n=1")
        main.ping()
        self.assertEqual(app.windows(), [main], "no question for the service")
        self.assertEqual(profile.settled_handoffs(),
                         [f"{SCHEME}://at-load", f"{SCHEME}://clicked?n=1"])
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    harness.main()
