"""The Debian package holds exactly the expected files, its control fields are
filled from the build and the binaries, and lintian, desktop-file-validate and
appstreamcli find nothing wrong with it."""

import os
import subprocess
import tempfile
import unittest

DEB = os.environ["PLENORA_DEB"]
APP_ID = os.environ["PLENORA_APP_ID"]

# Every file the package installs (directories aside).
EXPECTED = {
    "usr/bin/plenora",
    "usr/lib/plenora/libplenora-page-scripts.so",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    "usr/share/doc/plenora/copyright",
    "usr/share/doc/plenora/changelog.gz",
    "usr/share/man/man1/plenora.1.gz",
    f"usr/share/icons/hicolor/32x32/apps/{APP_ID}.png",
    f"usr/share/icons/hicolor/128x128/apps/{APP_ID}.png",
    f"usr/share/icons/hicolor/256x256/apps/{APP_ID}.png",
    f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
}


def run(*argv: str) -> subprocess.CompletedProcess:
    return subprocess.run(argv, capture_output=True, text=True)


def field(name: str) -> str:
    return run("dpkg-deb", "--field", DEB, name).stdout.strip()


class Package(unittest.TestCase):
    def test_holds_the_expected_files_and_nothing_else(self):
        listing = run("dpkg-deb", "--contents", DEB).stdout.splitlines()
        files = {line.split()[-1].removeprefix("./") for line in listing if not line.startswith("d")}
        self.assertEqual(files, EXPECTED)
        modes = {line.split()[-1].removeprefix("./"): line.split()[0] for line in listing}
        self.assertEqual(modes["usr/bin/plenora"], "-rwxr-xr-x")
        owners = {line.split()[1] for line in listing}
        self.assertEqual(owners, {"root/root"})

    def test_control_fields(self):
        self.assertEqual(field("Package"), "plenora")
        self.assertEqual(field("Version"), "1.0.0")
        self.assertEqual(field("Architecture"), "amd64")
        depends = field("Depends")
        # Computed from the binaries, not typed in.
        for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libc6"):
            self.assertIn(library, depends)
        self.assertIn("hunspell", field("Recommends"))
        self.assertIn("geoclue-2.0", field("Recommends"))
        # The package's own summary, not the identity record's description.
        self.assertNotIn("macOS", field("Description"))

    def test_checkers_find_nothing_wrong(self):
        lintian = run("lintian", "--fail-on", "error", "--suppress-tags",
                      # CPack calls ldconfig for any shared object under /usr/lib;
                      # the page-scripts module is private to the program.
                      "maintscript-calls-ldconfig", DEB)
        self.assertEqual(lintian.returncode, 0, lintian.stdout + lintian.stderr)
        self.assertEqual(lintian.stdout.strip(), "", "lintian warnings")
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["dpkg-deb", "-x", DEB, root], check=True)
            share = os.path.join(root, "usr/share")
            desktop = run("desktop-file-validate", f"{share}/applications/{APP_ID}.desktop")
            self.assertEqual((desktop.returncode, desktop.stdout), (0, ""), desktop.stderr)
            metainfo = run("appstreamcli", "validate", "--no-net", "--pedantic",
                           f"{share}/metainfo/{APP_ID}.metainfo.xml")
            self.assertEqual(metainfo.returncode, 0, metainfo.stdout + metainfo.stderr)


if __name__ == "__main__":
    unittest.main()
