#!/usr/bin/env python3
"""The real Plenora.exe under Wine with a fake WebView2 runtime.

The runtime's EmbeddedBrowserWebView.dll is our fake engine, found by the
program's own loader through the registry of a fresh prefix. The fake plays a
session against the main window (see fake_runtime/fake_runtime.cpp) and logs
what it saw; this test checks that log and what the program left behind.
"""

import json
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
TOOL = os.environ.get("PLENORA_WINDOW_TOOL", "")

STABLE = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
CANARY = "{65C35B14-6C1D-4122-AC46-7148CC9D6497}"
INTERNAL = "{BE59E8FD-089A-411B-A3B0-051D9E417818}"
CLIENT_STATE = r"Software\Microsoft\EdgeUpdate\ClientState"
POLICIES = r"Software\Policies\Microsoft\Edge\WebView2"
DLL = r"\EBWebView\x64\EmbeddedBrowserWebView.dll"
SWITCHES = ("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required")


@unittest.skipUnless(PROGRAM and TOOL and RUNTIME and RECORDER and PAGE,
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

    def runtime_folder(self, *parts: str) -> str:
        """A folder holding the fake runtime's client DLL, as Windows names it."""
        folder = os.path.join(self.root, *parts)
        os.makedirs(os.path.join(folder, "EBWebView", "x64"), exist_ok=True)
        shutil.copy(RUNTIME, os.path.join(folder, "EBWebView", "x64",
                                          "EmbeddedBrowserWebView.dll"))
        return self.windows_path(folder)

    def forget_runtimes(self):
        for hive in ("HKCU", "HKLM"):
            for key, *view in ((r"Software\Microsoft\EdgeUpdate", "/reg:32"),
                               (r"Software\Microsoft\EdgeUpdate",),
                               (r"Software\Policies\Microsoft\Edge",)):
                subprocess.run(["wine", "reg", "delete", rf"{hive}\{key}", "/f", *view],
                               env=self.env, timeout=60, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

    def dismiss_dialog(self, program: subprocess.Popen) -> bool:
        """Presses OK in the missing-runtime dialog; false if the program ended without one."""
        def dialog_or_end():
            if program.poll() is not None:
                return "ended"
            out = subprocess.run(["wine", TOOL, "windows", os.path.basename(PROGRAM)],
                                 env=self.env, capture_output=True, timeout=120).stdout
            for line in out.decode("utf-8", "replace").splitlines():
                window = line.split("\t")
                if len(window) == 7 and window[2] == "#32770" and window[3] == "Error":
                    return window[1]
            return None

        found = wait_until(dialog_or_end, 240, "the missing-runtime dialog or the program's end")
        if found == "ended":
            return False
        subprocess.run(["wine", TOOL, "press", found, "1"], env=self.env, timeout=120,
                       stdout=subprocess.DEVNULL)
        return True

    def test_loader_finds_the_runtime_as_microsofts_loader_does(self):
        """Each registry key, policy and variable of Microsoft's loader: the
        folder the program loads the client DLL from, and what the fake gets."""
        user = self.runtime_folder("rt", "user", "Application", "120.0.0.0")
        machine = self.runtime_folder("rt", "machine", "Application", "121.0.0.0")
        canary = self.runtime_folder("rt", "canary", "Application", "122.0.0.0")
        internal = self.runtime_folder("rt", "internal", "Application", "123.0.0.0")
        old = self.runtime_folder("rt", "old", "Application", "91.0.864.59")
        fixed = self.runtime_folder("rt", "fixed")
        pinned = self.runtime_folder("rt", "pinned")
        # Where the runtime's installer puts it, found only by a folder scan.
        leftover = os.path.join(self.env["WINEPREFIX"], "drive_c", "Program Files (x86)",
                                "Microsoft", "EdgeWebView", "Application", "120.0.0.0")
        self.runtime_folder(leftover)
        data = self.windows_path(os.path.join(self.root, "elsewhere"))
        exe = os.path.basename(PROGRAM)

        def state(hive, channel, folder, *view):
            return (rf"{hive}\{CLIENT_STATE}\{channel}", "EBWebView", folder, *view)

        def policy(hive, name, value, data):
            return (rf"{hive}\{POLICIES}\{name}", value, data)

        user_stable = state("HKCU", STABLE, user)
        user_canary = state("HKCU", CANARY, canary)
        # (what, registry values, variables, the folder loaded from or None for
        #  the missing-runtime dialog, runtime type, profile folder, creations)
        cases = [
            ("stable for the user", [user_stable], {}, user, 0, None, 1),
            ("the machine's before the user's",
             [user_stable, state("HKLM", STABLE, machine, "/reg:32")], {}, machine, 0, None, 1),
            ("the internal channel", [state("HKCU", INTERNAL, internal)], {}, internal, 0, None, 1),
            ("the channel preference variable", [user_stable, user_canary],
             {"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE": "1"}, canary, 0, None, 1),
            ("the channel preference policy",
             [user_stable, user_canary, policy("HKLM", "ReleaseChannelPreference", "*", "1")], {},
             canary, 0, None, 1),
            ("the browser folder variable", [user_stable],
             {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": fixed}, fixed, 1, None, 1),
            ("the user's browser folder policy for every program",
             [user_stable, policy("HKCU", "BrowserExecutableFolder", "*", pinned)], {}, pinned, 1,
             None, 1),
            # Wine's GetCurrentProcessExplicitAppUserModelID is a stub, so
            # values named after the id are for the unit tests.
            ("the machine's policy for this executable before its policy for every program",
             [user_stable, policy("HKLM", "BrowserExecutableFolder", "*", fixed),
              policy("HKLM", "BrowserExecutableFolder", exe, pinned)], {}, pinned, 1, None, 1),
            ("the user's policy before the machine's",
             [user_stable, policy("HKLM", "BrowserExecutableFolder", exe, fixed),
              policy("HKCU", "BrowserExecutableFolder", "*", pinned)], {}, pinned, 1, None, 1),
            ("the profile folder variable", [user_stable], {"WEBVIEW2_USER_DATA_FOLDER": data},
             user, 0, data, 1),
            ("additional arguments are the engine's to apply",
             [user_stable, policy("HKCU", "AdditionalBrowserArguments", "*", "--policy-switch")],
             {"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS": "--variable-switch"}, user, 0, None, 1),
            ("a failed completion is tried once more", [user_stable],
             {"PLENORA_FAKE_ENGINE_FAILURES": "1"}, user, 0, None, 2),
            ("but only once", [user_stable], {"PLENORA_FAKE_ENGINE_FAILURES": "2"}, user, 0, None,
             2),
            ("a runtime older than the target", [state("HKCU", STABLE, old)], {}, None, 0, None, 0),
            ("a runtime only Microsoft's documented key and a folder name",
             [(rf"HKLM\Software\Microsoft\EdgeUpdate\Clients\{STABLE}", "pv", "120.0.0.0",
               "/reg:32")], {}, None, 0, None, 0),
        ]
        for index, (what, values, variables, folder, kind, profile, creations) in enumerate(cases):
            with self.subTest(what):
                self.forget_runtimes()
                for key, value, text, *view in values:
                    self.reg_add(key, "/v", value, "/t", "REG_SZ", "/d", text, *view)
                log = os.path.join(self.root, f"loader-{index}.log")
                env = {**self.env, **variables, "PLENORA_FAKE_ENGINE_SESSION": "short",
                       "PLENORA_FAKE_ENGINE_LOG": self.windows_path(log)}
                program = subprocess.Popen(["wine", PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE)
                dialog = self.dismiss_dialog(program) if folder is None else False
                _, stderr = program.communicate(timeout=240)
                stderr = stderr.decode("utf-8", "replace")
                lines = []
                if os.path.exists(log):
                    with open(log, encoding="utf-8") as f:
                        lines = f.read().splitlines()
                loaded = [line for line in lines if line.startswith("loaded from ")]
                created = [line for line in lines if line.startswith("create ")]
                if folder is None:
                    self.assertTrue(dialog, "the missing-runtime dialog")
                    self.assertNotEqual(program.returncode, 0)
                    self.assertIn("Failed to setup app: ", stderr)
                    self.assertEqual(loaded, [], "no client DLL may be loaded")
                    continue
                self.assertEqual([line.lower() for line in loaded],
                                 [("loaded from " + folder + DLL).lower()] * creations, lines)
                self.assertEqual(created, [f"create first 1 runtime {kind} data "
                                           + (profile or created[0].split(" data ", 1)[1])]
                                 * creations)
                if profile is None:
                    self.assertTrue(created[0].endswith("\\" + IDENTIFIER), created[0])
                self.assertEqual([line for line in lines if line.startswith("arguments ")],
                                 ["arguments " + SWITCHES] * creations)
                if variables.get("PLENORA_FAKE_ENGINE_FAILURES") == "2":
                    self.assertNotEqual(program.returncode, 0)
                    self.assertIn("WebView2 could not start (0x80004005)", stderr)
                else:
                    self.assertEqual(program.returncode, 0, "\n".join(lines) + stderr)
                    self.assertIn("window.close()", lines)
        self.forget_runtimes()

    def install_runtime(self):
        """The fake DLL in a version folder (made once) that the registry points at."""
        version = os.path.join(self.root, "runtime", "Application", "120.0.0.0")
        if not os.path.isdir(version):
            os.makedirs(os.path.join(version, "EBWebView", "x64"))
            shutil.copy(RUNTIME, os.path.join(version, "EBWebView", "x64",
                                              "EmbeddedBrowserWebView.dll"))
        self.reg_add(rf"HKCU\Software\Microsoft\EdgeUpdate\ClientState\{STABLE}",
                     "/v", "EBWebView", "/t", "REG_SZ", "/d", self.windows_path(version))

    def tool(self, *args) -> list:
        out = subprocess.run(["wine", TOOL, *args], env=self.env, capture_output=True,
                             timeout=120).stdout.decode("utf-8", "replace")
        return [line.split("\t") for line in out.splitlines() if line]

    def test_main_window_session(self):
        self.install_runtime()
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
        self.assertIn("another site's mailto cancelled 1", lines)
        # The prefix's wineserver ends after the last of its processes, a recorder the
        # program started for ms-msdt: or for another site's mailto: included.
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120, check=True)
        self.assertEqual(record(), "mailto:plenora-test@example.com")

        self.assertIn("popup handled 1", lines)
        self.assertIn("popup deferral 1 new window 1", lines)
        self.assertIn("popup client 1100x800", lines)

        # The engine proposes in an empty folder of ours inside its profile.
        profile = lines[at("create ")].split(" data ", 1)[1] + "\\EBWebView\\Default"
        self.assertIn(f"put_DefaultDownloadFolderPath {profile}\\Download proposals", lines)
        numbered = self.windows_path(os.path.join(downloads, "report (1).pdf"))
        self.assertIn(f"download handled 1 cancelled 0 to {numbered}", lines)
        # Its name is held on disk while it runs: another program finds it
        # taken, a second download of it in upper case gets a name of its own.
        self.assertIn("other program made the file 0", lines)
        second = self.windows_path(os.path.join(downloads, "REPORT (2).PDF"))
        self.assertIn(f"second download to {second}", lines)
        with open(os.path.join(downloads, "REPORT (2).PDF")) as saved:
            self.assertEqual(saved.read(), "second")
        # Nothing else of the downloads' is left (Wine may link Downloads to the home folder).
        self.assertEqual(sorted(name for name in os.listdir(downloads)
                                if name.lower().startswith("report")),
                         ["REPORT (2).PDF", "report (1).pdf", "report.pdf"])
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

    @unittest.skipUnless(TOOL, "run through CTest (PLENORA_WINDOW_TOOL not set)")
    def test_session_end_saves_the_moved_window(self):
        # At sign-out Windows sends these two and ends the process, with no
        # WM_CLOSE: what the window-state store writes then is all that lasts.
        self.install_runtime()
        state = self.user_folder("AppData", "Roaming", IDENTIFIER, ".window-state.json")
        if os.path.exists(state):
            os.remove(state)
        log = os.path.join(self.root, "held.log")
        env = {**self.env, "PLENORA_FAKE_ENGINE_LOG": self.windows_path(log),
               "PLENORA_FAKE_ENGINE_SESSION": "hold"}
        program = subprocess.Popen(["wine", PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            def held() -> bool:
                self.assertIsNone(program.poll(), "the program ended")
                try:
                    with open(log, encoding="utf-8") as f:
                        return "holding" in f.read().splitlines()
                except FileNotFoundError:
                    return False

            wait_until(held, 180, "the main window's launch screen")
            main = [w for w in self.tool("windows", os.path.basename(PROGRAM))
                    if len(w) == 7 and w[2] == "PlenoraWindow" and w[4] == "1"]
            self.assertEqual(len(main), 1, main)
            hwnd = main[0][1]
            self.assertEqual(self.tool("move", hwnd, "137", "91"), [])
            self.assertFalse(os.path.exists(state), "nothing is written before the end")

            self.assertEqual(self.tool("send", hwnd, "0x11", "0", "0x80000000"), [["1"]])
            self.assertEqual(self.tool("send", hwnd, "0x16", "1", "0x80000000"), [["0"]])
            self.assertIsNone(program.poll())
            with open(state, encoding="utf-8") as f:
                saved = json.load(f)
            self.assertEqual((saved["main"]["x"], saved["main"]["y"]), (137, 91), saved)
        finally:
            program.kill()
            program.wait(timeout=60)


if __name__ == "__main__":
    unittest.main()
