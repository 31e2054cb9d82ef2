#!/usr/bin/env python3
"""The harness itself, driven with Debian's surf (another WebKitGTK browser), so a
failure here points at the environment rather than at the program."""

import shutil
import socket
import threading
import unittest

import harness

DEFAULT_WAIT = harness.DEFAULT_TIMEOUT


@unittest.skipUnless(shutil.which("surf"), "surf is not installed")
class HarnessWithSurf(harness.TestCase):
    def test_service_names_resolve_over_trusted_tls_and_pages_report_back(self):
        self.service.route("/", harness.page("Home", "<div style='height:100vh;background:#ff0000'></div>",
                                             "report({online: navigator.onLine, host: location.host})"))
        self.service.route("/", harness.page("Other", "", "report({other: location.host})"),
                           host="example.org")
        app = self.launch(argv=["surf", harness.HOME_URL])
        report = self.service.wait_report("online")
        self.assertEqual(report.data, {"online": True, "host": harness.DOMAIN})
        self.assertEqual(self.service.wait_request("/").host, harness.DOMAIN)
        window = app.window()
        self.assertEventually(lambda: window.screenshot().count("#ff0000") > 10000, "the page painted")
        window.close()
        self.assertEqual(app.wait(), 0)

        other = self.launch(argv=["surf", "https://example.org/"])
        self.assertEqual(self.service.wait_report("other").host, "example.org")
        other.kill()

    def test_streamed_bodies_arrive_in_pieces_and_can_be_held(self):
        gate = threading.Event()

        def held():
            yield b"first half, "
            gate.wait(DEFAULT_WAIT)
            yield b"second half"
        self.service.route("/held", lambda _req: harness.Response(body=held(), content_type="text/plain"))
        self.service.route("/sized", harness.Response(body=[b"ab", b"cd"], content_type="text/plain",
                                                      headers=[("Content-Length", "4")]))
        self.service.route("/", harness.page("Home", "", """
            fetch("/held").then(r => r.text()).then(t => report({held: t}));
            fetch("/sized").then(r => r.text()).then(t => report({sized: t}));"""))
        self.launch(argv=["surf", harness.HOME_URL])
        self.assertEqual(self.service.wait_report("sized").data, {"sized": "abcd"})
        self.service.wait_request("/held")
        self.assertFalse([r for r in self.service.reports if "held" in r.data])
        gate.set()
        self.assertEqual(self.service.wait_report("held").data, {"held": "first half, second half"})


@unittest.skipUnless(shutil.which("surf"), "surf is not installed")
class HarnessOffline(harness.TestCase):
    start_online = False

    def test_engine_sees_offline_then_online_when_the_route_appears(self):
        self.service.route("/", harness.page("Home", "", """
            report({online: navigator.onLine});
            addEventListener("online", () => report({event: "online", online: navigator.onLine}));"""))
        self.launch(argv=["surf", harness.HOME_URL])
        self.assertEqual(self.service.wait_report("online").data, {"online": False})
        self.network.online()
        self.assertEqual(self.service.wait_report("event").data, {"event": "online", "online": True})


class NameLookups(harness.TestCase):
    def test_lookups_are_answered_not_left_to_time_out(self):
        # A resolver that gets no answer reports a temporary failure (EAI_AGAIN) after
        # its time-out; a working one settles each of these at once.
        for name in harness.SERVICE_HOSTS + harness.OTHER_SITES:
            found = {a[4][0] for a in socket.getaddrinfo(name, 443, type=socket.SOCK_STREAM)}
            self.assertEqual(found, {"127.0.0.1"}, name)
        cases = [(harness.DOMAIN, socket.AF_INET6, {socket.EAI_NODATA, socket.EAI_NONAME}),
                 ("no-such-site.test", socket.AF_UNSPEC, {socket.EAI_NONAME}),
                 ("NO-SUCH." + harness.DOMAIN, socket.AF_INET, {socket.EAI_NONAME})]
        for name, family, errors in cases:
            with self.subTest(name=name, family=family):
                with self.assertRaises(socket.gaierror) as caught:
                    socket.getaddrinfo(name, 443, family, socket.SOCK_STREAM)
                self.assertIn(caught.exception.errno, errors)


if __name__ == "__main__":
    harness.main()
