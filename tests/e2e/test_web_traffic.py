#!/usr/bin/env python3
"""Web traffic of the main window end to end: what loads in the app, what goes to the
system's handlers, pop-up windows, and where downloads land."""

import http.server
import json
import os
import queue
import ssl
import subprocess
import threading
import time
import urllib.parse

import harness

DOMAIN = harness.DOMAIN
HOME = harness.HOME_URL
APP_ID = harness.APP_ID
CUSTOM_SCHEME = "plenora-test"

# follow(): a link click, into a new window with target '_blank'. later(): after the load,
# so navigations push history entries.
PAGE_HELPERS = """
function follow(href, target) {
  const a = document.createElement('a');
  a.href = href;
  if (target) a.target = target;
  document.body.appendChild(a);
  a.click();
}
const sleep = ms => new Promise(done => setTimeout(done, ms));
function later(fn) { addEventListener('load', () => setTimeout(fn, 0)); }
"""


def home_page(script: str, body: str = "") -> harness.Response:
    return harness.page("Home", body, PAGE_HELPERS + script)


def wait_handoffs(profile: harness.Profile, *urls: str) -> None:
    harness.wait_until(lambda: all(u in profile.handoffs() for u in urls),
                       what=f"{', '.join(urls)} handed to the system (have {profile.handoffs()})")


class HeldDownloads:
    """An HTTPS server on download.DOMAIN:8443. /page has two frames, each of which clicks
    a download link, to /data?n=1 and /data?n=2; each /data answers with an attachment
    "data.bin" only once every download has asked, so the engine announces them back to
    back, before either file can exist, and sends the second half a moment later."""

    PORT = 8443
    ORIGIN = f"https://download.{DOMAIN}:{PORT}"
    # One frame per download: a second download link clicked in the same document would
    # replace the first while its answer is held.
    PAGE = ("<!doctype html><title>Downloads</title>"
            "<iframe src='/frame?n=1'></iframe><iframe src='/frame?n=2'></iframe>")
    FRAME = "<!doctype html><a id=link href='/data?n={n}' download>data</a><script>link.click()</script>"

    def __init__(self, certs, expected: int = 2):
        self.asked = threading.Barrier(expected)
        self.sent_heads = threading.Barrier(expected)
        held = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                number = self.path.rsplit("=", 1)[-1]
                if self.path == "/page":
                    self.reply(HeldDownloads.PAGE.encode(), "text/html; charset=utf-8")
                    return
                if self.path.startswith("/frame?"):
                    frame = HeldDownloads.FRAME.format(n=number)
                    self.reply(frame.encode(), "text/html; charset=utf-8")
                    return
                held.asked.wait(60)
                body = HeldDownloads.body(number)
                self.reply(body[: len(body) // 2], "application/octet-stream",
                           [("Content-Disposition", 'attachment; filename="data.bin"')],
                           length=len(body))
                held.sent_heads.wait(60)
                time.sleep(1.0)
                self.wfile.write(body[len(body) // 2:])

            def reply(self, data: bytes, kind: str, headers=(), length=None):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                for name, value in headers:
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(data) if length is None else length))
                self.end_headers()
                self.wfile.write(data)
                self.wfile.flush()

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certs.cert, certs.key)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", self.PORT), Handler)
        self.server.daemon_threads = True
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    @staticmethod
    def body(n: str) -> bytes:
        return (f"download {n} ".encode() * 40000)[:400000]

    def close(self) -> None:
        self.asked.abort()
        self.sent_heads.abort()
        self.server.shutdown()
        self.server.server_close()


class WebTraffic(harness.TestCase):
    def home_loads(self) -> int:
        return sum(1 for r in self.service.requests
                   if r.host == DOMAIN and r.path == "/" and r.method == "GET")


class Navigation(WebTraffic):
    def test_a_link_to_another_site_loads_in_the_main_window(self):
        self.service.route("/", home_page("later(() => follow('https://example.org/elsewhere'));"))
        self.service.route("/elsewhere", harness.page("Elsewhere", "", "report({history: history.length})"),
                           host="example.org")
        app = self.launch()
        window = app.window("Plenora")
        report = self.service.wait_report("history")
        self.assertEqual(report.host, "example.org")
        self.assertEqual(report.data["history"], 2)
        self.assertEqual(app.windows(), [window])
        self.assertEqual(app.profile.handoffs(), [])

    def test_non_web_links_go_to_the_system_and_the_page_stays(self):
        profile = self.env.new_profile()
        for scheme in (CUSTOM_SCHEME, "file", "smb", "nfs"):
            profile.handle_scheme(scheme)
        # A file URL that reached the system would show up among the hand-offs too.
        profile.handle_type("text/plain")
        notes = os.path.join(profile.root, "notes.txt")
        with open(notes, "w") as f:
            f.write("local file\n")
        mail = "mailto:someone@example.org?subject=Hello%20there"
        tel = "tel:+15551234567"
        framed_tel = "tel:+15557654321"
        custom = f"{CUSTOM_SCHEME}://open/thing?x=1"
        redirected = f"{CUSTOM_SCHEME}://redirected?from=https"
        self.service.route("/to-custom", harness.Response(302, headers=[("Location", redirected)]))
        self.service.route("/frame-to-tel", harness.html(
            f"<script>top.location.href = '{framed_tel}';</script>"))
        # The page clicks each link the test hands it, then opens the pop-up named after
        # it, if any; an empty one ends the run. The engine fails the page's open requests
        # when it cannot show an address, so the page asks again for the same link.
        links: list[str] = []
        added = threading.Condition()

        def link(request: harness.Request) -> harness.Response:
            n = int(request.path.rsplit("=", 1)[-1])
            with added:
                added.wait_for(lambda: len(links) > n, timeout=60)
                return harness.Response(body=links[n], content_type="text/plain; charset=utf-8")
        self.service.route("/link", link)

        def give(item: str) -> None:
            with added:
                links.append(item)
                added.notify_all()
        self.service.route("/", home_page("""
            later(async () => {
              const start = history.length;
              for (let n = 0;; n++) {
                let item;
                try { item = await (await fetch('/link?n=' + n)).text(); } catch { n--; continue; }
                const [how, href, then] = item.split(' ');
                if (!href) break;
                if (how === 'frame') {
                  const frame = document.createElement('iframe');
                  frame.src = href;
                  document.body.appendChild(frame);
                } else {
                  follow(href);
                  if (then) window.open(then);
                }
              }
              report({start, after: history.length, url: location.href});
            });"""))
        app = self.launch(profile=profile)
        window = app.window("Plenora")

        # A link clicked while another navigation is still being decided replaces it, so
        # each goes once the one before has reached the system. One that must reach
        # nothing is followed by a pop-up to another site, which goes to the system: the
        # engine asks about the pop-up after the link, so its hand-off says the link
        # was decided, and the next click cannot replace it.
        steps = [("link", mail, mail), ("link", f"file://{notes}", None), ("link", tel, tel),
                 ("link", "smb://share.example/s/run", None),
                 ("link", "nfs://share.example/export/run", None),
                 ("link", "x-no-handler://anything", None),
                 ("frame", "/frame-to-tel", framed_tel), ("link", "/to-custom", redirected),
                 ("link", custom, custom)]
        expected = []
        for n, (how, href, handed_over) in enumerate(steps):
            if handed_over:
                give(f"{how} {href}")
            else:
                handed_over = f"https://example.org/decided?{n}"
                give(f"{how} {href} {handed_over}")
            profile.wait_handoff(handed_over)
            expected.append(handed_over)
        give("")

        report = self.service.wait_report("after")
        self.assertEqual(report.data["url"], HOME)
        self.assertEqual(report.data["after"], report.data["start"])
        self.assertEqual(profile.settled_handoffs(), expected)
        self.assertEqual(self.home_loads(), 1)
        self.assertEqual(app.windows(), [window])


class Popups(WebTraffic):
    def test_service_and_blank_popups_open_app_windows_and_the_rest_go_to_the_system(self):
        agent_url = f"https://agent.{DOMAIN}/popup"
        other_url = "https://example.org/popup"
        plain_url = f"http://{DOMAIN}/plain"
        linked_url = "https://example.org/linked"
        last_url = "https://example.org/last"  # asked about after the others
        opener_mail = "mailto:from-the-pop-up@example.org"
        titles: queue.Queue[str] = queue.Queue()
        self.service.route("/next-title", lambda _req: harness.Response(
            body=titles.get(timeout=60), content_type="text/plain; charset=utf-8"))
        # The pop-up also sends the main window to a mail link: put to its navigation policy.
        self.service.route("/popup", harness.page("Agent page", "", f"""
            report({{popup_marked: '__PLENORA_DESKTOP__' in window}});
            addEventListener('message', async e => {{
              report({{agent_got: e.data, from_opener: e.source === window.opener}});
              window.opener.location.href = '{opener_mail}';
              for (;;) document.title = await (await fetch('/next-title')).text();
            }});
            window.opener.postMessage('agent-ready', '*');"""), host="agent." + DOMAIN)
        self.service.route("/", home_page(f"""
            let agent = null;
            addEventListener('message', async e => {{
              if (e.data !== 'agent-ready') return;
              agent.postMessage('hello from the opener', '*');
              const blank = window.open('about:blank');
              blank.document.title = 'Blank two';
              report({{blank_title: blank.document.title}});
              const other = window.open('{other_url}');
              const plain = window.open('{plain_url}', 'named', 'width=300,height=200');
              report({{refused: [other === null, plain === null]}});
              follow('{linked_url}', '_blank');
              window.open('{last_url}');
            }});
            later(() => {{ agent = window.open('{agent_url}', '_blank', 'left=200,top=150,width=400,height=300'); }});"""))
        app = self.launch()
        main = app.window("Plenora")

        # The main window's integration script is its own: none in a pop-up.
        self.assertIs(self.service.wait_report("popup_marked").data["popup_marked"], False)
        report = self.service.wait_report("agent_got")
        self.assertEqual(report.data, {"agent_got": "hello from the opener", "from_opener": True})
        agent = app.window("Agent page")
        self.assertEventually(lambda: agent.inner_size() == (1100, 800),
                              f"a 1100x800 pop-up (is {agent.inner_size()})")

        def outer_position(window: harness.Window) -> tuple[int, int]:
            x, y, _, _ = window.geometry()
            left, _, top, _ = window.frame_extents()
            return x - left, y - top
        self.assertEventually(lambda: outer_position(agent) == (200, 150),
                              f"the pop-up at the requested place (is {outer_position(agent)})")
        titles.put("\u3000\u00a0 ")
        self.assertEventually(lambda: agent.title() == "Plenora", "a blank title shown as Plenora")
        titles.put("Agent chat (2)")
        self.assertEventually(lambda: agent.title() == "Agent chat (2)", "the page title followed")

        self.assertEqual(self.service.wait_report("blank_title").data["blank_title"], "Blank two")
        blank = app.window("Blank two")
        self.assertEqual(blank.inner_size(), (1100, 800))

        self.assertEqual(self.service.wait_report("refused").data["refused"], [True, True])
        wait_handoffs(app.profile, opener_mail, other_url, plain_url, linked_url, last_url)
        self.assertEqual(sorted(app.profile.settled_handoffs()),
                         sorted([opener_mail, other_url, plain_url, linked_url, last_url]))
        main.ping()  # a window made for one of them has reached the X server
        self.assertEqual(sorted(app.windows(), key=lambda w: w.id),
                         sorted([main, agent, blank], key=lambda w: w.id))
        # Neither a window nor the main window went to the other site.
        self.assertFalse(any(r.host == "example.org" for r in self.service.requests))

        self.assertEqual(app.close(), 0)
        state = os.path.join(app.profile.config, APP_ID, ".window-state.json")
        with open(state) as f:
            labels = set(json.load(f))
        self.assertEqual(labels, {"main", "window-1", "window-2"})


class PopupPlacement(WebTraffic):
    def dock(self, left: int, top: int) -> None:
        """A window that reserves a strip at the left and at the top of the screen, as a panel."""
        width, height = self.display.size
        panel = subprocess.Popen(["xmessage", "-title", "test-panel", "-geometry",
                                  f"{width}x{top}+0+0", "panel"],
                                 env=dict(os.environ, **self.display.env),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(panel.wait)
        self.addCleanup(panel.kill)
        found = harness.wait_until(lambda: self.display.windows(name="^test-panel$"),
                                   what="the panel")
        strut = f"{left}, 0, {top}, 0, 0, {height - 1}, 0, 0, 0, {width - 1}, 0, 0"
        self.display.tool("xprop", "-id", str(found[0].id), "-f", "_NET_WM_STRUT_PARTIAL", "32c",
                          "-set", "_NET_WM_STRUT_PARTIAL", strut)
        harness.wait_until(lambda: f"{left}, {top}," in self.display.xprop("-root", "_NET_WORKAREA"),
                           what="the panel's space reserved")

    def test_a_popup_that_asks_for_no_place_is_placed_by_the_window_manager_beside_a_panel(self):
        self.dock(left=60, top=40)
        placed_url = f"https://agent.{DOMAIN}/placed"
        self.service.route("/unplaced", harness.page("Unplaced", ""), host="agent." + DOMAIN)
        self.service.route("/placed", harness.page("Placed", ""), host="agent." + DOMAIN)
        self.service.route("/", home_page(f"""
            later(() => {{
              window.open('https://agent.{DOMAIN}/unplaced', '_blank', 'width=400,height=300');
              window.open('{placed_url}', '_blank', 'left=300,top=250');
            }});"""))
        app = self.launch()
        app.window("Plenora")

        unplaced = app.window("Unplaced")
        placed = app.window("Placed")
        self.assertEventually(lambda: placed.outer_position() == (300, 250),
                              f"an asked-for place is kept (is {placed.outer_position()})")
        hints = self.display.xprop("-id", str(unplaced.id), "WM_NORMAL_HINTS")
        self.assertNotIn("specified location", hints)


class Downloads(WebTraffic):
    def test_a_taken_name_gets_the_next_number(self):
        profile = self.env.new_profile()
        existing = os.path.join(profile.downloads, "report.pdf")
        with open(existing, "wb") as f:
            f.write(b"the user's own report")
        new_report = b"%PDF-1.4 freshly downloaded"
        self.service.route("/files/report.pdf", harness.Response(
            body=new_report, content_type="application/pdf",
            headers=[("Content-Disposition", 'attachment; filename="report.pdf"')]))
        self.service.route("/", home_page(
            "later(async () => { follow('/files/report.pdf'); await sleep(1500);"
            " report({url: location.href}); });"))
        app = self.launch(profile=profile)
        window = app.window("Plenora")

        saved = os.path.join(profile.downloads, "report (1).pdf")
        self.assertEventually(lambda: _read(saved) == new_report, f"{saved} written")
        with open(existing, "rb") as f:
            self.assertEqual(f.read(), b"the user's own report")
        self.assertEqual(self.service.wait_report("url").data["url"], HOME)
        self.assertEqual(app.windows(), [window])
        self.assertEqual(sorted(os.listdir(profile.downloads)), ["report (1).pdf", "report.pdf"])

    def test_a_popups_download_of_a_taken_name_keeps_the_users_file_and_gets_a_number(self):
        profile = self.env.new_profile()
        existing = os.path.join(profile.downloads, "exists.txt")
        with open(existing, "wb") as f:
            f.write(b"the user's own file")
        for host, body in ((DOMAIN, b"from the main window"), ("download." + DOMAIN, b"from the pop-up")):
            self.service.route("/exists.txt", harness.Response(
                body=body, content_type="text/plain",
                headers=[("Content-Disposition", 'attachment; filename="exists.txt"')]), host=host)
        self.service.route("/popup", harness.page("Pop-up", "", "location.href = '/exists.txt';"),
                           host="download." + DOMAIN)
        self.service.route("/", home_page(
            f"later(async () => {{ follow('/exists.txt'); await sleep(1500);"
            f" window.open('https://download.{DOMAIN}/popup'); }});"))
        self.launch(profile=profile).window("Plenora")

        saved = {os.path.join(profile.downloads, name) for name in ("exists (1).txt", "exists (2).txt")}
        self.assertEventually(
            lambda: {_read(p) for p in saved} == {b"from the main window", b"from the pop-up"},
            f"both downloads saved under numbers (folder: {os.listdir(profile.downloads)})")
        self.assertEqual(_read(existing), b"the user's own file")
        self.assertEqual(sorted(os.listdir(profile.downloads)),
                         ["exists (1).txt", "exists (2).txt", "exists.txt"])

    def test_long_names_land_within_the_engines_room_with_their_extension(self):
        # WebKitGTK first writes "<name>.wkdownload", so a name must leave it 11 bytes.
        e = "\u00e9"  # two bytes in UTF-8: a cut never falls inside one
        cases = [
            ("a suggested name of 300 bytes", e * 148 + ".pdf", None, e * 120 + ".pdf"),
            ("a taken name of 250 bytes", "b" * 246 + ".txt", "b" * 246 + ".txt",
             "b" * 240 + ".txt"),
        ]
        for what, suggested, taken, expected in cases:
            with self.subTest(what):
                profile = self.env.new_profile()
                if taken:
                    with open(os.path.join(profile.downloads, taken), "wb") as f:
                        f.write(b"the user's own")
                quoted = urllib.parse.quote(suggested)
                self.service.route("/files/long", harness.Response(
                    body=b"long-named", content_type="application/octet-stream",
                    headers=[("Content-Disposition", f"attachment; filename*=UTF-8''{quoted}")]))
                self.service.route("/", home_page("later(() => follow('/files/long'));"))
                app = self.launch(profile=profile)
                app.window("Plenora")

                saved = os.path.join(profile.downloads, expected)
                self.assertEqual(len(expected.encode()), 244)
                self.assertEventually(lambda: _read(saved) == b"long-named",
                                      f"saved within 244 bytes (folder: {os.listdir(profile.downloads)})")
                self.assertEqual(sorted(os.listdir(profile.downloads)),
                                 sorted([expected] + ([taken] if taken else [])))
                if taken:
                    self.assertEqual(_read(os.path.join(profile.downloads, taken)), b"the user's own")
                self.assertEqual(app.close(), 0)

    def test_a_downloads_folder_that_was_removed_is_made_again(self):
        profile = self.env.new_profile()
        os.rmdir(profile.downloads)
        self.service.route("/files/notes.txt", harness.Response(
            body=b"notes", content_type="text/plain",
            headers=[("Content-Disposition", 'attachment; filename="notes.txt"')]))
        self.service.route("/", home_page("later(() => follow('/files/notes.txt'));"))
        self.launch(profile=profile).window("Plenora")

        saved = os.path.join(profile.downloads, "notes.txt")
        self.assertEventually(lambda: _read(saved) == b"notes", f"{saved} written")

    def start_unfinished_download(self, profile: harness.Profile, then: str) -> str:
        """Starts a download of "cut.bin" whose answer stops half-way; then "cut" drops the
        connection, "hold" keeps it open. Returns the path it is saved at once started."""
        cut = then == "cut"

        def answer(_request: harness.Request) -> harness.Response:
            def body():
                yield b"x" * 100000
                time.sleep(0.5 if cut else 60)
                raise ConnectionAbortedError("the network went away")
            return harness.Response(body=body(), content_type="application/octet-stream", headers=[
                ("Content-Length", "400000"),
                ("Content-Disposition", 'attachment; filename="cut.bin"')])
        self.service.route("/files/cut.bin", answer)
        self.service.route("/", home_page("later(() => follow('/files/cut.bin'));"))
        saved = os.path.join(profile.downloads, "cut.bin")
        return saved

    def test_a_download_that_never_finishes_leaves_nothing_behind(self):
        for then in ("cut", "hold"):
            with self.subTest(then):
                profile = self.env.new_profile()
                kept = os.path.join(profile.downloads, "cut (1).bin")
                with open(kept, "wb") as f:
                    f.write(b"the user's own")
                saved = self.start_unfinished_download(profile, then)
                app = self.launch(profile=profile)
                app.window("Plenora")
                self.assertEventually(lambda: os.path.exists(saved), f"{saved} started")
                if then == "hold":
                    self.assertEqual(app.close(), 0)
                self.assertEventually(
                    lambda: sorted(os.listdir(profile.downloads)) == ["cut (1).bin"],
                    f"only the user's file left (folder: {os.listdir(profile.downloads)})")
                self.assertEqual(_read(kept), b"the user's own")

    def test_two_downloads_of_one_name_running_at_once_both_survive(self):
        held = HeldDownloads(self.env.certs)
        self.addCleanup(held.close)
        self.service.route("/", home_page(f"later(() => follow('{HeldDownloads.ORIGIN}/page'));"))
        profile = self.env.new_profile()
        self.launch(profile=profile).window("Plenora")

        first = os.path.join(profile.downloads, "data.bin")
        second = os.path.join(profile.downloads, "data (1).bin")
        expected = {HeldDownloads.body("1"), HeldDownloads.body("2")}
        self.assertEventually(lambda: {_read(first), _read(second)} == expected,
                              f"both downloads complete (folder: {os.listdir(profile.downloads)})")


def _read(path: str) -> bytes | None:
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


if __name__ == "__main__":
    harness.main()
