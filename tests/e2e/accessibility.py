"""The accessibility bus of a test display, read as a screen reader reads it: AT-SPI
through pyatspi (python3-pyatspi, with at-spi2-core's bus launcher)."""

from __future__ import annotations

import dataclasses
import os
import subprocess

import harness

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


@dataclasses.dataclass(frozen=True)
class Node:
    role: str
    name: str
    description: str


class AccessibilityBus:
    """Starts the accessibility bus on the display's session bus and connects this
    process to it. A process reads one display's bus only, its first."""

    def __init__(self, display: harness.Display):
        self.display = display
        self.proc = subprocess.Popen(
            [LAUNCHER, "--launch-immediately"], env=dict(os.environ, **display.env),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=harness.desktop_service)
        harness.wait_until(
            lambda: display.tool("dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                 "/org/a11y/bus", "org.a11y.Bus.GetAddress",
                                 check=False).returncode == 0,
            what="the accessibility bus")
        # The session bus and display pyatspi finds the accessibility bus through.
        os.environ.update(display.env)
        import pyatspi
        self.pyatspi = pyatspi

    def close(self) -> None:
        self.proc.kill()
        self.proc.wait()

    def application(self, pid: int):
        """The program's accessible application, once it has joined the bus."""
        def find():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == pid:
                        return app
                except Exception:
                    continue
            return None
        return harness.wait_until(find, what=f"pid {pid} on the accessibility bus")

    def nodes(self, pid: int) -> list[tuple[object, Node]]:
        """Every object of the program's windows (the web views' documents too), in tree
        order, read afresh."""
        app = self.application(pid)
        app.clear_cache()
        found = []

        def walk(accessible, depth):
            try:
                node = Node(accessible.getRoleName(), accessible.name or "",
                            accessible.description or "")
                count = accessible.childCount
            except Exception:
                return  # gone while read
            found.append((accessible, node))
            if depth > 60:
                return
            for i in range(count):
                try:
                    child = accessible.getChildAtIndex(i)
                except Exception:
                    continue
                if child is not None:
                    walk(child, depth + 1)
        walk(app, 0)
        return found

    def has_state(self, accessible, state: str) -> bool:
        try:
            return accessible.getState().contains(getattr(self.pyatspi, "STATE_" + state.upper()))
        except Exception:
            return False

    def focused(self, pid: int) -> Node | None:
        """The innermost focused object: a web view reports its document as focused
        along with the element in it that has the focus."""
        focused = [node for accessible, node in self.nodes(pid)
                   if self.has_state(accessible, "focused")]
        return focused[-1] if focused else None

    def find(self, pid: int, role: str, name: str | None = None) -> list[Node]:
        return [node for _, node in self.nodes(pid)
                if node.role == role and (name is None or node.name == name)]
