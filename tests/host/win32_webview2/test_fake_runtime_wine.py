#!/usr/bin/env python3
"""The real Plenora.exe under Wine with a fake WebView2 runtime.

The runtime's EmbeddedBrowserWebView.dll is our fake engine, found by the
program's own loader through the registry of a fresh prefix. The fake plays a
session against the main window (see fake_runtime/fake_runtime.cpp) and logs
what it saw; this test checks that log and what the program left behind.
"""

import os
import shutil
import subprocess
import unittest

from wine_prefix import WineSession, wait_until

PROGRAM = os.environ.get("PLENORA_EXE", "")
RUNTIME = os.environ.get("PLENORA_FAKE_RUNTIME", "")
RECORDER = os.environ.get("PLENORA_SCHEME_RECORDER", "")
PAGE = os.environ.get("PLENORA_BUILT_PAGE", "")
DOMAIN = os.environ.get("PLENORA_SERVICE_DOMAIN", "plenora.com")
IDENTIFIER = os.environ.get("PLENORA_APP_IDENTIFIER", "com.plenora.desktop")

STABLE = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
SWITCHES = ("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required")


@unittest.skipUnless(PROGRAM and RUNTIME and RECORDER and PAGE,
                     "run through CTest (PLENORA_EXE and friends not set)")
class PlenoraWithFakeRuntime(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = WineSession("fake-runtime", screen="2400x1600", boot_timeout=240)
        cls.root, cls.env = cls.wine.root, cls.wine.env

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    def windows_path(self, path: str) -> str:
        return subprocess.run(["winepath", "-w", path], env=self.env, capture_output=True,
                              text=True, check=True, timeout=60).stdout.strip()

    def reg_add(self, key: str, *value: str):
        subprocess.run(["wine", "reg", "add", key, *value, "/f"], env=self.env, check=True,
                       timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def user_folder(self, *parts: str) -> str:
        users = os.path.join(self.env["WINEPREFIX"], "drive_c", "users")
        user = next(name for name in os.listdir(users) if name not in ("Public", "public"))
        return os.path.join(users, user, *parts)

    def test_main_window_session(self):
        # The runtime: the fake DLL in a version folder the registry points at.
        version = os.path.join(self.root, "runtime", "Application", "120.0.0.0")
        os.makedirs(os.path.join(version, "EBWebView", "x64"))
        shutil.copy(RUNTIME, os.path.join(version, "EBWebView", "x64",
                                          "EmbeddedBrowserWebView.dll"))
        self.reg_add(rf"HKCU\Software\Microsoft\EdgeUpdate\ClientState\{STABLE}",
                     "/v", "EBWebView", "/t", "REG_SZ", "/d", self.windows_path(version))
        # One recorder for mailto: and for ms-msdt:, which must never reach it.
        recorded = os.path.join(self.root, "recorded.txt")
        for scheme in ("mailto", "ms-msdt"):
            classes = rf"HKLM\Software\Classes\{scheme}"
            self.reg_add(classes, "/ve", "/t", "REG_SZ", "/d", "URL:" + scheme)
            self.reg_add(classes, "/v", "URL Protocol", "/t", "REG_SZ", "/d", "")
            self.reg_add(classes + r"\shell\open\command", "/ve", "/t", "REG_SZ", "/d",
                         f'"{self.windows_path(RECORDER)}" "%1"')
        # A file of the download's name already in the downloads folder.
        downloads = self.user_folder("Downloads")
        os.makedirs(downloads, exist_ok=True)
        with open(os.path.join(downloads, "report.pdf"), "w") as existing:
            existing.write("earlier")

        log = os.path.join(self.root, "engine.log")
        page = os.path.join(self.root, "page.html")
        env = {**self.env,
               "PLENORA_FAKE_ENGINE_LOG": self.windows_path(log),
               "PLENORA_FAKE_ENGINE_PAGE": self.windows_path(page),
               "PLENORA_FAKE_POPUP_URL": f"https://agent.{DOMAIN}/session",
               "PLENORA_FAKE_DOWNLOAD_URL": f"https://{DOMAIN}/files/report.pdf",
               "PLENORA_FAKE_DOWNLOAD_PROPOSAL":
                   self.windows_path(os.path.join(downloads, "report.pdf")),
               "PLENORA_RECORD_FILE": self.windows_path(recorded)}
        program = subprocess.run(["wine", PROGRAM], env=env, timeout=240,
                                 capture_output=True, text=True)
        with open(log, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(program.returncode, 0, "\n".join(lines) + program.stderr)

        def at(prefix: str) -> int:
            for index, line in enumerate(lines):
                if line.startswith(prefix):
                    return index
            self.fail(f"no {prefix!r} in the log:\n" + "\n".join(lines))

        self.assertTrue(lines[at("create ")].startswith("create first 1 runtime 0 data "))
        self.assertTrue(lines[at("create ")].endswith("\\" + IDENTIFIER), lines[at("create ")])
        self.assertEqual(lines[at("arguments ")], "arguments " + SWITCHES)
        self.assertNotIn(lines[at("target ")], ("target <none>", "target "))
        navigate = at("Navigate ")
        self.assertEqual(lines[navigate], "Navigate http://plenora.localhost/index.html")
        for before in ("put_AreDevToolsEnabled 0", "put_IsZoomControlEnabled 0",
                       "put_IsStatusBarEnabled 0", "AddScript completed",
                       "AddWebResourceRequestedFilter http://plenora.localhost/*"):
            self.assertLess(at(before), navigate, before)
        self.assertEqual(lines[at("showing ")], "showing http://plenora.localhost/index.html",
                         "the navigation gate lets the program's own first page through")
        self.assertEqual(lines[at("launch screen ")], "launch screen 200 Content-Type: text/html")
        with open(page, "rb") as served, open(PAGE, "rb") as built:
            self.assertEqual(served.read(), built.read())

        self.assertIn("mailto cancelled 1", lines)
        def record() -> str:
            try:
                with open(recorded, "rb") as f:
                    return f.read().decode("utf-16-le")
            except FileNotFoundError:
                return ""

        self.assertEqual(wait_until(record, 60, "the mailto: hand-off"),
                         "mailto:plenora-test@example.com")
        self.assertIn("ms-msdt cancelled 1", lines)
        # The prefix's wineserver ends after the last of its processes, a recorder the
        # program started for ms-msdt: included.
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120, check=True)
        self.assertEqual(record(), "mailto:plenora-test@example.com")

        self.assertIn("popup handled 1", lines)
        self.assertIn("popup deferral 1 new window 1", lines)
        self.assertIn("popup client 1100x800", lines)

        numbered = self.windows_path(os.path.join(downloads, "report (1).pdf"))
        self.assertIn(f"download handled 1 cancelled 0 to {numbered}", lines)
        # Its progress was followed to the end, then let go; without a taskbar
        # (no TaskbarButtonCreated here) no taskbar list is made or called.
        self.assertEqual([line for line in lines if line.startswith("download listened ")],
                         ["download listened bytes 1 state 1", "download listened bytes 0 state 0"])
        self.assertEqual([line for line in program.stderr.splitlines()
                          if "taskbar" in line.lower() or "explorerframe" in line.lower()], [])
        with open(os.path.join(downloads, "report (1).pdf")) as saved:
            self.assertEqual(saved.read(), "downloaded")
        with open(os.path.join(downloads, "report.pdf")) as existing:
            self.assertEqual(existing.read(), "earlier")

        roaming = self.user_folder("AppData", "Roaming", IDENTIFIER)
        self.assertTrue(os.path.isdir(roaming) and os.listdir(roaming),
                        "the window-state file in the roaming folder")


if __name__ == "__main__":
    unittest.main()
