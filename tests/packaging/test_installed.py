"""The program started from the unpacked Debian package finds its page-scripts
library in the installed layout: the home page reads the marker."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

DEB = os.environ["PLENORA_DEB"]


class InstalledPackage(harness.TestCase):
    def test_reaches_the_home_page_with_the_marker(self):
        root = os.path.join(self.env.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", DEB, root], check=True)
        self.service.route("/", harness.page("Home", script="report({marker: markerInfo()})"))
        app = self.launch(argv=[os.path.join(root, "usr/bin/plenora")])
        report = self.service.wait_report("marker")
        self.assertEqual(report.data["marker"], {"present": True, "version": "1.0.0", "frozen": True})
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    harness.main()
