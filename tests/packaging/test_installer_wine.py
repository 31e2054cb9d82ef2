#!/usr/bin/env python3
"""The Windows installer under Wine: built from the cross-built Plenora.exe,
signed with a throwaway certificate made here; a silent per-user install into a
fresh prefix writes the program, the uninstaller, the Start-menu shortcut and
the installed-programs entry; the installed program starts (to the
missing-runtime dialog, since Wine has no WebView2); a silent uninstall removes
what the install wrote and leaves the user's profile alone."""

import os
import subprocess
import tempfile
import unittest

from wine_prefix import WineSession, wait_until  # from tests/host/win32_webview2, on PYTHONPATH

PROGRAM = os.environ["PLENORA_EXE"]
BUILDER = os.environ["PLENORA_BUILD_INSTALLER"]
VERSION = os.environ["PLENORA_VERSION"]
APP_ID = os.environ["PLENORA_APP_ID"]
UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{APP_ID}"

wine: WineSession


def setUpModule():
    global wine
    wine = WineSession("installer", screen="1280x800", boot_timeout=240)


def tearDownModule():
    wine.close()


def build(out: str, env: dict[str, str] | None = None) -> subprocess.CompletedProcess:
    return subprocess.run([BUILDER, PROGRAM, out, VERSION, APP_ID], capture_output=True,
                          text=True, env={**os.environ, **(env or {})}, check=True)


def verified(path: str, cert: str) -> bool:
    return subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", path],
                          capture_output=True).returncode == 0


class Installer(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(dir=wine.root)
        self.drive_c = os.path.join(wine.prefix, "drive_c")
        users = os.path.join(self.drive_c, "users")
        user = next(name for name in os.listdir(users) if name != "Public")
        self.local = os.path.join(self.drive_c, "users", user, "AppData", "Local")
        self.install_dir = os.path.join(self.local, "Programs", "Plenora")
        self.shortcut = os.path.join(self.drive_c, "users", user, "AppData", "Roaming",
                                     "Microsoft", "Windows", "Start Menu", "Programs", "Plenora.lnk")

    def wine(self, *argv: str, **kw) -> subprocess.CompletedProcess:
        return subprocess.run(["wine", *argv], env=wine.env, capture_output=True, text=True,
                              timeout=120, **kw)

    def registry(self, name: str) -> str | None:
        result = self.wine("reg", "query", UNINSTALL_KEY, "/v", name)
        if result.returncode != 0:
            return None
        return result.stdout.split(name, 1)[1].split(None, 1)[1].strip()

    def test_unsigned_without_a_certificate(self):
        result = build(self.tmp, {"PLENORA_SIGN_CERT": "", "PLENORA_SIGN_KEY": ""})
        self.assertIn("unsigned", result.stdout)
        setup = os.path.join(self.tmp, f"Plenora-{VERSION}-setup.exe")
        self.assertTrue(os.path.isfile(setup))
        no_signature = subprocess.run(["osslsigncode", "extract-signature", "-in", setup,
                                       "-out", os.path.join(self.tmp, "sig")], capture_output=True)
        self.assertNotEqual(no_signature.returncode, 0)

    def test_signed_silent_install_start_and_uninstall(self):
        cert, key = os.path.join(self.tmp, "cert.pem"), os.path.join(self.tmp, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-keyout", key, "-out", cert, "-subj", "/CN=Plenora test signing",
                        "-addext", "extendedKeyUsage=codeSigning"], check=True, capture_output=True)
        result = build(self.tmp, {"PLENORA_SIGN_CERT": cert, "PLENORA_SIGN_KEY": key})
        self.assertIn("signed:", result.stdout)
        setup = os.path.join(self.tmp, f"Plenora-{VERSION}-setup.exe")
        self.assertTrue(verified(setup, cert))

        self.assertEqual(self.wine(setup, "/S").returncode, 0)
        program = os.path.join(self.install_dir, "Plenora.exe")
        uninstaller = os.path.join(self.install_dir, "Uninstall.exe")
        for path in (program, uninstaller, self.shortcut):
            self.assertTrue(os.path.isfile(path), path)
        self.assertTrue(verified(program, cert))
        self.assertTrue(verified(uninstaller, cert))
        self.assertEqual(self.registry("DisplayName"), "Plenora")
        self.assertEqual(self.registry("DisplayVersion"), VERSION)
        self.assertEqual(self.registry("Publisher"), "Plenora")
        self.assertTrue(self.registry("DisplayIcon").endswith(r"\Plenora.exe,0"))
        self.assertTrue(self.registry("QuietUninstallString").endswith(
            r'\AppData\Local\Programs\Plenora\Uninstall.exe" /S'))
        self.assertGreater(int(self.registry("EstimatedSize"), 16), 0)

        # Installing again over it upgrades in place: one copy, same entry.
        self.assertEqual(self.wine(setup, "/S").returncode, 0)
        self.assertEqual(sorted(os.listdir(self.install_dir)), ["Plenora.exe", "Uninstall.exe"])

        # The installed program starts: with no WebView2 here it shows its dialog.
        started = subprocess.Popen(["wine", program], env=wine.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: subprocess.run(
                ["xdotool", "search", "--name", "^Error$"], env=wine.env,
                capture_output=True).stdout.strip(), 60, "the missing-runtime dialog")
        finally:
            started.kill()
            started.wait()
            subprocess.run(["wineserver", "-k"], env=wine.env)

        # The user's profile stays; everything the installer wrote goes.
        profile = os.path.join(self.local, APP_ID)
        os.makedirs(profile, exist_ok=True)
        kept = os.path.join(profile, "kept.txt")
        with open(kept, "w") as f:
            f.write("the user's")
        self.assertEqual(self.wine(uninstaller, "/S").returncode, 0)
        # The uninstaller runs on from a copy of itself, so wait for it.
        wait_until(lambda: not os.path.exists(self.install_dir), 60, "the program folder to go")
        self.assertFalse(os.path.exists(self.shortcut))
        wait_until(lambda: self.registry("DisplayName") is None, 30, "the uninstall entry to go")
        with open(kept) as f:
            self.assertEqual(f.read(), "the user's")


if __name__ == "__main__":
    unittest.main(verbosity=2)
