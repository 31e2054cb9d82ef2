"""End-to-end harness: the real program in a private network and mount namespace.

Inside the namespace the service domain, its www, agent and download subdomains
and a few other site names resolve to 127.0.0.1, a test CA is trusted, and an
HTTPS server on 127.0.0.1:443 (plain HTTP on :80) answers for all of them. An
Xvfb display with openbox and a D-Bus session bus hosts the windows. Nothing
leaves the namespace. See README.md for the API.
"""

from __future__ import annotations

import atexit
import ctypes
import ctypes.util
import dataclasses
import email.message
import http.cookies
import http.server
import json
import os
import shutil
import signal
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import zlib
from typing import Callable, Iterable

import names

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

DOMAIN = os.environ.get("PLENORA_E2E_DOMAIN") or "plenora.com"
# Names the program's profile, state and single-instance folders.
APP_ID = os.environ.get("PLENORA_E2E_APP_ID") or "com.plenora.desktop"
SERVICE_HOSTS = (DOMAIN, "www." + DOMAIN, "agent." + DOMAIN, "download." + DOMAIN)
OTHER_SITES = ("example.org", "www.example.org", "other.test", "files.other.test")
HOME_URL = f"https://{DOMAIN}/"

DEFAULT_TIMEOUT = float(os.environ.get("PLENORA_E2E_TIMEOUT") or 30)
SCREEN = (1920, 1080)

_INSIDE = "PLENORA_E2E_INSIDE"


def program_path() -> str:
    """The program under test: $PLENORA_PROGRAM, else build/linux/plenora."""
    # Absolute, since each run starts in its profile's home folder.
    return os.path.abspath(os.environ.get("PLENORA_PROGRAM")
                           or os.path.join(REPO, "build", "linux", "plenora"))


class HarnessError(AssertionError):
    """A wait ran out or the environment could not be set up."""


def wait_until(check: Callable[[], object], timeout: float = DEFAULT_TIMEOUT,
               what: str | Callable[[], str] = "condition", interval: float = 0.05):
    """Polls check() until it returns something truthy; returns that value. what may be a
    function, called on timeout to say what was seen."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout:g}s waiting for "
                               f"{what() if callable(what) else what}")
        time.sleep(interval)


def wait_equal(get: Callable[[], object], expected: object, timeout: float = DEFAULT_TIMEOUT,
               what: str = "value", interval: float = 0.05):
    """Polls get() until it equals `expected`; on timeout says what it was last."""
    deadline = time.monotonic() + timeout
    while True:
        value = get()
        if value == expected:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout:g}s waiting for {what} to be "
                               f"{expected!r}; it is {value!r}")
        time.sleep(interval)


_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent() -> None:
    # Helpers must not outlive a test process that CTest killed on timeout.
    _libc.prctl(1, signal.SIGKILL, 0, 0, 0)  # PR_SET_PDEATHSIG


def desktop_service() -> None:
    """preexec_fn for the stand-ins of the desktop's own services (session bus, window
    manager, notification server), which on a real desktop keep up with the programs
    on it. On a test machine loaded with parallel runs they would lag behind, and what
    is tested then meets races a desktop does not have: the engine gives the
    notification server 20 ms to answer its first call in a run and never asks again,
    and a window manager behind on its events moves focus after a window it has just
    focused."""
    _die_with_parent()
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(1))
    except PermissionError:
        pass


def _run(*argv: str, check: bool = True, **kw) -> subprocess.CompletedProcess:
    return subprocess.run(argv, check=check, capture_output=True, text=True, **kw)


# ---------------------------------------------------------------- namespace

def enter_namespace() -> None:
    """Re-executes the current script inside a fresh mount and network namespace.

    Returns at once when already inside. Not root: a user namespace maps us to root.
    """
    if os.environ.get(_INSIDE) == "1":
        return
    argv = ["unshare", "-m", "-n", "--propagation", "private"]
    if os.geteuid() != 0:
        argv.insert(1, "-r")
    env = dict(os.environ, **{_INSIDE: "1"})
    script = os.path.abspath(sys.argv[0])
    os.execvpe("unshare", argv + [sys.executable, script, *sys.argv[1:]], env)


def in_namespace() -> bool:
    return os.environ.get(_INSIDE) == "1"


def main() -> None:
    """Entry point of a test file: enter the namespace, then unittest.main()."""
    enter_namespace()
    unittest.main(verbosity=2)


class Certificates:
    """A throw-away CA and a leaf for the service domain, *.domain and the other sites."""

    def __init__(self, directory: str):
        self.dir = directory
        self.ca_cert = os.path.join(directory, "ca.pem")
        self.cert = os.path.join(directory, "leaf.pem")
        self.key = os.path.join(directory, "leaf.key")
        self.bundle = os.path.join(directory, "ca-certificates.crt")
        ca_key = os.path.join(directory, "ca.key")
        csr = os.path.join(directory, "leaf.csr")
        ext = os.path.join(directory, "leaf.ext")
        names = [DOMAIN, "*." + DOMAIN] + [n for n in OTHER_SITES]
        names += sorted({"*." + n.split(".", 1)[1] for n in OTHER_SITES if n.count(".") > 1})
        with open(ext, "w") as f:
            f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                    "extendedKeyUsage=serverAuth\n"
                    "subjectAltName=" + ",".join("DNS:" + n for n in names) + ",IP:127.0.0.1\n")
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
        _run("openssl", "req", "-x509", *ec, "-keyout", ca_key, "-out", self.ca_cert,
             "-days", "2", "-subj", "/CN=Plenora e2e test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        _run("openssl", "req", *ec, "-keyout", self.key, "-out", csr, "-subj", f"/CN={DOMAIN}")
        _run("openssl", "x509", "-req", "-in", csr, "-CA", self.ca_cert, "-CAkey", ca_key,
             "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", self.cert)
        system = "/etc/ssl/certs/ca-certificates.crt"
        with open(self.bundle, "wb") as out:
            if os.path.exists(system):
                with open(system, "rb") as f:
                    out.write(f.read().rstrip(b"\n") + b"\n")
            with open(self.ca_cert, "rb") as f:
                out.write(f.read())


class Network:
    """Loopback plus a veth pair; online means a default route exists."""

    def __init__(self):
        _run("ip", "link", "set", "lo", "up")
        # Name resolution wants a non-loopback address; the engine's online flag a default route.
        # A second environment in the same namespace (after one failed) starts afresh.
        _run("ip", "link", "del", "d0", check=False)
        _run("ip", "link", "add", "d0", "type", "veth", "peer", "name", "d1")
        _run("ip", "addr", "add", "169.254.77.1/30", "dev", "d0")
        _run("ip", "link", "set", "d0", "up")
        _run("ip", "link", "set", "d1", "up")

    def online(self) -> None:
        _run("ip", "route", "replace", "default", "dev", "d0")

    def offline(self) -> None:
        _run("ip", "route", "del", "default", "dev", "d0", check=False)

    @property
    def is_online(self) -> bool:
        return "default" in _run("ip", "route", "show", "default").stdout


def _bind_over(source: str, target: str) -> None:
    # Seen failing once in many parallel runs with a bare status 32; a second try is
    # cheap, and the last error keeps mount's own words.
    for attempt in range(3):
        done = _run("mount", "--no-mtab", "--bind", source, target, check=False)
        if done.returncode == 0:
            return
        time.sleep(0.1 * (attempt + 1))
    raise HarnessError(f"mount --bind {source} {target}: status {done.returncode}: "
                       f"{done.stderr.strip()}")


# ---------------------------------------------------------------- service

@dataclasses.dataclass
class Request:
    method: str
    scheme: str
    host: str
    path: str                    # path with query, as sent
    headers: email.message.Message
    body: bytes
    time: float                  # time.monotonic() on arrival

    @property
    def url(self) -> str:
        return f"{self.scheme}://{self.host}{self.path}"

    @property
    def cookies(self) -> dict[str, str]:
        jar = http.cookies.SimpleCookie()
        jar.load(self.headers.get("Cookie", ""))
        return {k: m.value for k, m in jar.items()}


@dataclasses.dataclass
class Report:
    host: str
    data: object                 # the JSON the page posted
    time: float


@dataclasses.dataclass
class Response:
    """body: bytes or str; or an iterable of bytes chunks, sent as they come (a
    generator may block to hold a response half-way), with the Content-Length from
    `headers` when given, else chunked."""
    status: int = 200
    body: bytes | str | Iterable[bytes] = b""
    content_type: str = "text/html; charset=utf-8"
    headers: list[tuple[str, str]] = dataclasses.field(default_factory=list)


Handler = Callable[[Request], Response]


# Page script for TestCase.later_keys(): DOC names the document; the key y reports
# {later: DOC, leaving}, leaving being whether a navigation has begun to unload it.
LATER_KEYS = """
const DOC = Math.random().toString(36).slice(2);
let leaving = false;
addEventListener('beforeunload', () => { leaving = true; });
addEventListener('pagehide', () => { leaving = true; });
addEventListener('keydown', (e) => {
  if (e.key === 'y' && !e.ctrlKey && !e.altKey) report({later: DOC, leaving});
}, true);
"""


def html(body: str, *, status: int = 200, headers: Iterable[tuple[str, str]] = ()) -> Response:
    return Response(status=status, body=body, headers=list(headers))


def page(title: str = "Test page", body: str = "", script: str = "",
         *, headers: Iterable[tuple[str, str]] = ()) -> Response:
    """An HTML page with report() loaded and `script` run at the end of the body."""
    doc = (f"<!doctype html><html><head><meta charset=utf-8><title>{title}</title>"
           f"<script src=\"/__harness/report.js\"></script></head>"
           f"<body>{body}<script>{script}</script></body></html>")
    return html(doc, headers=headers)


class Service:
    """The HTTPS (port 443) and HTTP (port 80) server every host name of the namespace reaches.

    Handlers are looked up by (host, path without query), then (None, path); unrouted
    requests get 404. Every request is logged; POST /__report stores a Report.
    """

    def __init__(self, certs: Certificates):
        self._lock = threading.Condition()
        self._routes: dict[tuple[str | None, str], Handler] = {}
        self.requests: list[Request] = []
        self.reports: list[Report] = []
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certs.cert, certs.key)
        context.set_alpn_protocols(["http/1.1"])
        self._context = context
        self._servers = [self._serve(443, context), self._serve(80, None)]

    def _serve(self, port: int, context: ssl.SSLContext | None):
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            # Headers and body go out in separate writes; with Nagle on, the body waits
            # for the client's delayed ACK (40 ms) on a connection that has gone quiet,
            # which real servers avoid the same way.
            disable_nagle_algorithm = True

            def setup(self):
                if context is not None:
                    self.request.settimeout(30)
                    self.request = context.wrap_socket(self.request, server_side=True)
                super().setup()

            def finish(self):
                try:
                    super().finish()
                finally:
                    self.request.close()

            def log_message(self, *args):
                pass

            def _handle(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                host = urllib.parse.urlsplit("//" + (self.headers.get("Host") or "")).hostname
                req = Request(self.command, "https" if context else "http", host or "",
                              self.path, self.headers, body, time.monotonic())
                response = service._dispatch(req)
                body = response.body
                payload = body.encode() if isinstance(body, str) else body
                streamed = not isinstance(payload, (bytes, bytearray))
                self.send_response(response.status)
                names = {k.lower() for k, _ in response.headers}
                if "content-type" not in names and response.content_type:
                    self.send_header("Content-Type", response.content_type)
                if "cache-control" not in names:
                    self.send_header("Cache-Control", "no-store")
                for k, v in response.headers:
                    self.send_header(k, v)
                chunked = streamed and "content-length" not in names
                if chunked:
                    self.send_header("Transfer-Encoding", "chunked")
                elif not streamed:
                    self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                if self.command == "HEAD":
                    return
                if not streamed:
                    self.wfile.write(payload)
                    return
                for chunk in payload:
                    if chunk:
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk) if chunked else chunk)
                        self.wfile.flush()
                if chunked:
                    self.wfile.write(b"0\r\n\r\n")

            do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = _handle

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # aborted handshakes and dropped connections are normal here

        server = Server(("127.0.0.1", port), Handler)
        threading.Thread(target=server.serve_forever, daemon=True, name=f"service:{port}").start()
        return server

    def _dispatch(self, req: Request) -> Response:
        path = urllib.parse.urlsplit(req.path).path
        if req.method == "POST" and path == "/__report":
            try:
                data = json.loads(req.body or b"null")
            except ValueError:
                data = req.body.decode(errors="replace")
            with self._lock:
                self.requests.append(req)
                self.reports.append(Report(req.host, data, req.time))
                self._lock.notify_all()
            return Response(204, content_type="")
        with self._lock:
            self.requests.append(req)
            self._lock.notify_all()
            handler = self._routes.get((req.host, path)) or self._routes.get((None, path))
        if path == "/__harness/report.js" and handler is None:
            with open(os.path.join(HERE, "pages", "report.js"), "rb") as f:
                return Response(body=f.read(), content_type="text/javascript")
        if handler is None:
            return Response(404, "not found", "text/plain")
        return handler(req)

    def route(self, path: str, handler: Handler | Response, *, host: str | None = None) -> None:
        """Answers `path` (on `host`, or on every host) with a Response or a handler."""
        fn = handler if callable(handler) else (lambda _req, r=handler: r)
        with self._lock:
            self._routes[(host.lower() if host else None, path)] = fn

    def refuse_connections(self) -> None:
        """Stops listening: every connection is refused until accept_connections()."""
        for s in self._servers:
            s.shutdown()
            s.server_close()
        self._servers = []

    def accept_connections(self) -> None:
        if not self._servers:
            self._servers = [self._serve(443, self._context), self._serve(80, None)]

    def reset(self) -> None:
        """Forgets routes, requests and reports; accepts connections again."""
        self.accept_connections()
        with self._lock:
            self._routes.clear()
            self.requests.clear()
            self.reports.clear()

    def wait_request(self, path: str | None = None, *, host: str | None = None,
                     where: Callable[[Request], bool] | None = None, after: float = 0.0,
                     timeout: float = DEFAULT_TIMEOUT) -> Request:
        """The first logged request (arrived after `after`) matching path/host/where."""
        def match(r: Request) -> bool:
            return (r.time >= after
                    and (path is None or urllib.parse.urlsplit(r.path).path == path)
                    and (host is None or r.host == host.lower())
                    and (where is None or where(r)))
        return self._wait(lambda: next((r for r in self.requests if match(r)), None),
                          timeout, f"a request for {host or '*'}{path or ''}")

    def wait_report(self, where: Callable[[object], bool] | str | None = None, *,
                    after: float = 0.0, timeout: float = DEFAULT_TIMEOUT) -> Report:
        """The first report (after `after`) whose data passes `where`; a str means
        "a dict holding that key"."""
        if isinstance(where, str):
            key = where
            where = lambda d: isinstance(d, dict) and key in d  # noqa: E731
        def find():
            return next((r for r in self.reports
                         if r.time >= after and (where is None or where(r.data))), None)
        return self._wait(find, timeout, "a report from a page")

    def _wait(self, find, timeout, what):
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = find()
                if found is not None:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    raise HarnessError(f"timed out after {timeout:g}s waiting for {what}")
                self._lock.wait(left)

    def close(self) -> None:
        for s in self._servers:
            s.shutdown()
            s.server_close()


# ---------------------------------------------------------------- display

class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


class _Xlib:
    """The few Xlib calls xdotool lacks: client messages (WM_DELETE_WINDOW, EWMH state)."""

    def __init__(self, display: str):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_long, ctypes.POINTER(_XEvent)]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise HarnessError(f"cannot open display {display}")
        self._lock = threading.Lock()

    def atom(self, name: str) -> int:
        return self.lib.XInternAtom(self.dpy, name.encode(), 0)

    def append_root_atom(self, prop: str, atom: str) -> None:
        with self._lock:
            self.lib.XChangeProperty.argtypes = [
                ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                ctypes.c_int, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
            value = (ctypes.c_ulong * 1)(self.atom(atom))
            self.lib.XChangeProperty(self.dpy, self.lib.XDefaultRootWindow(self.dpy),
                                     self.atom(prop), 4, 32, 2, value, 1)  # XA_ATOM, append
            self.lib.XFlush(self.dpy)

    def selection_owner(self, selection: str) -> int:
        with self._lock:
            self.lib.XGetSelectionOwner.restype = ctypes.c_ulong
            self.lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            return self.lib.XGetSelectionOwner(self.dpy, self.atom(selection))

    def client_message(self, window: int, message_type: str, data: list[int],
                       *, to_root: bool) -> None:
        with self._lock:
            ev = _XEvent()
            ev.xclient.type = 33  # ClientMessage
            ev.xclient.window = window
            ev.xclient.message_type = self.atom(message_type)
            ev.xclient.format = 32
            for i, v in enumerate(data[:5]):
                ev.xclient.data[i] = v
            if to_root:
                mask = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
                target = self.lib.XDefaultRootWindow(self.dpy)
            else:
                mask, target = 0, window
            self.lib.XSendEvent(self.dpy, target, 0, mask, ctypes.byref(ev))
            self.lib.XFlush(self.dpy)

    def close(self) -> None:
        if self.dpy:
            self.lib.XCloseDisplay(self.dpy)
            self.dpy = None


def ping(display: str, window: int, timeout: float) -> None:
    """Sends window a _NET_WM_PING and waits for its program to echo it to the root
    window, on a connection of its own (EWMH: the program answers from its event loop)."""
    x = _Xlib(display)
    try:
        lib = x.lib
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        root = lib.XDefaultRootWindow(x.dpy)
        lib.XSelectInput(x.dpy, root, 1 << 19)  # SubstructureNotify: the echo goes there
        protocols, ping_atom = x.atom("WM_PROTOCOLS"), x.atom("_NET_WM_PING")
        stamp = int(time.monotonic() * 1000) & 0x7FFFFFFF
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = protocols
        ev.xclient.format = 32
        ev.xclient.data[0], ev.xclient.data[1], ev.xclient.data[2] = ping_atom, stamp, window
        lib.XSendEvent(x.dpy, window, 0, 0, ctypes.byref(ev))
        lib.XFlush(x.dpy)
        deadline = time.monotonic() + timeout
        got = _XEvent()
        while time.monotonic() < deadline:
            while lib.XPending(x.dpy):
                lib.XNextEvent(x.dpy, ctypes.byref(got))
                c = got.xclient
                if (c.type == 33 and c.message_type == protocols and c.data[0] == ping_atom
                        and c.data[1] == stamp):
                    return
            time.sleep(0.01)
        raise HarnessError(f"window {window:#x} did not answer a ping")
    finally:
        x.close()


class Image:
    """RGB pixels of the screen or part of it."""

    def __init__(self, width: int, height: int, rgb: bytes):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x: int, y: int, w: int, h: int) -> "Image":
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        rows = [self.rgb[(r * self.width + x0) * 3:(r * self.width + x1) * 3] for r in range(y0, y1)]
        return Image(max(0, x1 - x0), max(0, y1 - y0), b"".join(rows))

    def count(self, color: str | tuple[int, int, int], tolerance: int = 0) -> int:
        """How many pixels are within `tolerance` of `color` ("#RRGGBB" or a tuple) per channel."""
        if isinstance(color, str):
            color = tuple(bytes.fromhex(color.lstrip("#")))
        color = tuple(color)
        px = self.rgb
        channels = zip(px[0::3], px[1::3], px[2::3])
        if tolerance == 0:
            return sum(1 for t in channels if t == color)
        r, g, b = color
        return sum(1 for (pr, pg, pb) in channels
                   if abs(pr - r) <= tolerance and abs(pg - g) <= tolerance
                   and abs(pb - b) <= tolerance)

    def save_png(self, path: str) -> str:
        def chunk(kind: bytes, data: bytes) -> bytes:
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        stride = self.width * 3
        raw = b"".join(b"\0" + self.rgb[y * stride:(y + 1) * stride] for y in range(self.height))
        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)
        return path


class Display:
    """Xvfb (display number chosen by Xvfb, so parallel runs never collide), openbox
    and a D-Bus session bus."""

    def __init__(self, directory: str, size: tuple[int, int] = SCREEN):
        self.dir, self.size = directory, tuple(size)
        self._procs: list[subprocess.Popen] = []
        self._logs = [open(os.path.join(directory, n), "w") for n in ("xvfb.log", "openbox.log")]
        self.x: _Xlib | None = None
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self) -> None:
        directory = self.dir
        fbdir = os.path.join(directory, "fb")
        os.makedirs(fbdir)
        self._fb = os.path.join(fbdir, "Xvfb_screen0")
        # Xvfbs of parallel test files share /tmp's lock files and sockets; one
        # that loses a race for a display number gives up instead of trying the
        # next, so start again a few times.
        for attempt in range(3):
            number = self._start_xvfb(fbdir)
            if number:
                break
            time.sleep(0.2 * (attempt + 1))
        else:
            raise HarnessError(f"Xvfb did not start (see {self._logs[0].name})")
        self.name = ":" + number
        self.env = {"DISPLAY": self.name}
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1",
             f"--address=unix:dir={directory}"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            preexec_fn=desktop_service)
        self._procs.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        wm_env = dict(os.environ, **self.env, HOME=directory)
        self._procs.append(subprocess.Popen(
            ["openbox", "--sm-disable"], env=wm_env, preexec_fn=desktop_service,
            stdout=subprocess.DEVNULL, stderr=self._logs[1]))
        wait_until(lambda: "window id" in self.xprop("-root", "_NET_SUPPORTING_WM_CHECK"),
                   what="the window manager")
        self.x = _Xlib(self.name)
        # The software cursor is drawn into the frame buffer; keep it out of the way.
        self.xdotool("mousemove", str(self.size[0] - 1), str(self.size[1] - 1), check=False)

    def _start_xvfb(self, fbdir: str) -> str:
        """The display number of a new Xvfb, or "" when it ended before answering."""
        r, w = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
             "-fbdir", fbdir, "-nolisten", "tcp", "-ac", "-noreset"],
            pass_fds=(w,), preexec_fn=_die_with_parent, stdout=subprocess.DEVNULL, stderr=self._logs[0])
        os.close(w)
        number = b""
        with os.fdopen(r, "rb") as f:
            while not number.endswith(b"\n"):
                b = f.read(1)
                if not b:
                    xvfb.wait()
                    return ""
                number += b
        self._procs.append(xvfb)
        return number.decode().strip()

    def tool(self, *argv: str, check: bool = True) -> subprocess.CompletedProcess:
        return _run(*argv, check=check, env=dict(os.environ, **self.env))

    def xprop(self, *args: str) -> str:
        return self.tool("xprop", *args, check=False).stdout

    def xdotool(self, *args: str, check: bool = True) -> str:
        return self.tool("xdotool", *args, check=check).stdout

    def key(self, *keys: str) -> None:
        """Types key chords (xdotool names, e.g. "ctrl+r") to the focused window."""
        self.xdotool("key", "--clearmodifiers", *keys)

    def sync_window_manager(self, timeout: float = DEFAULT_TIMEOUT) -> None:
        """A round trip through the window manager: it answers a request for the frame
        extents of a new window (_NET_REQUEST_FRAME_EXTENTS) after every request that
        reached it before."""
        x = _Xlib(self.name)
        try:
            lib = x.lib
            lib.XCreateSimpleWindow.restype = ctypes.c_ulong
            lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + \
                [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
            window = lib.XCreateSimpleWindow(x.dpy, lib.XDefaultRootWindow(x.dpy),
                                             0, 0, 10, 10, 0, 0, 0)
            x.client_message(window, "_NET_REQUEST_FRAME_EXTENTS", [], to_root=True)
            wait_until(lambda: "=" in self.xprop("-id", str(window), "_NET_FRAME_EXTENTS"),
                       timeout, "the window manager's answer")
        finally:
            x.close()

    def windows(self, *, pid: int | None = None, name: str | None = None,
                visible: bool = True) -> list["Window"]:
        args = ["search"]
        if visible:
            args.append("--onlyvisible")
        if pid is not None:
            args += ["--pid", str(pid)]
        if name is not None:
            args += ["--name", name]
        elif pid is None:
            args += ["--name", "."]
        # xdotool walks the whole window tree and gives up, printing nothing, when a
        # window goes while it looks (a prompt just answered, a pop-up closing): ask again.
        for _ in range(20):
            result = self.tool("xdotool", *args, check=False)
            if "BadWindow" not in result.stderr:
                break
        return [Window(self, int(w)) for w in result.stdout.split()]

    def client_side_decorations(self) -> Callable[[], None]:
        """Lets GTK draw its own title bar and shadow inside the X window when asked
        (GTK_CSD=1), as under GNOME on X11: GTK does that only on a composited screen whose
        window manager lists _GTK_FRAME_EXTENTS. Starts a compositing manager (xcompmgr)
        and adds the atom to openbox's list (where it stays: without a compositing manager
        GTK leaves decorations to the window manager); returns the function that stops it."""
        proc = subprocess.Popen(["xcompmgr"], env=dict(os.environ, **self.env),
                                preexec_fn=_die_with_parent, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self._procs.append(proc)

        def stop() -> None:
            if proc.poll() is None:
                proc.terminate()
                proc.wait(5)
        try:
            if "_GTK_FRAME_EXTENTS" not in self.xprop("-root", "_NET_SUPPORTED"):
                self.x.append_root_atom("_NET_SUPPORTED", "_GTK_FRAME_EXTENTS")
            wait_until(lambda: self.x.selection_owner("_NET_WM_CM_S0") or proc.poll() is not None,
                       what="the compositing manager")
            if proc.poll() is not None:
                raise HarnessError(f"xcompmgr ended with {proc.returncode}")
        except BaseException:
            stop()
            raise
        return stop

    def screenshot(self) -> Image:
        with open(self._fb, "rb") as f:
            data = f.read()
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        byte_order, bpp, stride, ncolors = fields[7], fields[11], fields[12], fields[19]
        if bpp != 32:
            raise HarnessError(f"unexpected {bpp} bits per pixel")
        offset = header_size + ncolors * 12
        pixels = memoryview(data)[offset:offset + stride * height]
        order = (2, 1, 0) if byte_order == 0 else (1, 2, 3)  # LSB first: B G R X
        if stride != width * 4:
            pixels = b"".join(pixels[y * stride:y * stride + width * 4] for y in range(height))
        rgb = bytearray(width * height * 3)
        for c, src in enumerate(order):
            rgb[c::3] = pixels[src::4]
        return Image(width, height, bytes(rgb))

    def close(self) -> None:
        if self.x:
            self.x.close()
        for p in reversed(self._procs):
            if p.poll() is None:
                p.terminate()
        for p in self._procs:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        for p in self._procs:
            if p.stdout:
                p.stdout.close()
        for f in self._logs:
            f.close()


class Window:
    """A top-level X window, observed and driven through the window manager."""

    def __init__(self, display: Display, wid: int):
        self.display, self.id = display, wid

    def __repr__(self) -> str:
        return f"Window(0x{self.id:x}, {self.title()!r})"

    def __eq__(self, other) -> bool:
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self) -> int:
        return self.id

    def _prop(self, name: str) -> str:
        return self.display.xprop("-id", str(self.id), name)

    def _prop_formatted(self, name: str, format: str, dformat: str) -> str:
        return self.display.xprop("-id", str(self.id), "-notype", "-f", name, format, dformat, name)

    def title(self) -> str:
        out = self._prop("_NET_WM_NAME")
        if "=" not in out:
            out = self._prop("WM_NAME")
        if "=" not in out:
            return ""
        return json.loads(out.split("=", 1)[1].strip())

    def geometry(self) -> tuple[int, int, int, int]:
        """(x, y, width, height) of the client area, in root coordinates."""
        out = self.display.tool("xwininfo", "-id", str(self.id), check=False).stdout
        val = {}
        for line in out.splitlines():
            k, _, v = line.strip().partition(":")
            val[k] = v.strip()
        try:
            return (int(val["Absolute upper-left X"]), int(val["Absolute upper-left Y"]),
                    int(val["Width"]), int(val["Height"]))
        except KeyError:
            raise HarnessError(f"window 0x{self.id:x} is gone") from None

    def frame_extents(self) -> tuple[int, int, int, int]:
        """(left, right, top, bottom) of the window manager's frame, from _NET_FRAME_EXTENTS."""
        out = self._prop("_NET_FRAME_EXTENTS")
        if "=" not in out:
            return (0, 0, 0, 0)
        left, right, top, bottom = (int(v) for v in out.split("=", 1)[1].split(","))
        return (left, right, top, bottom)

    def outer_position(self) -> tuple[int, int]:
        """Top-left corner of the window manager's frame, in root coordinates."""
        x, y, _, _ = self.geometry()
        left, _, top, _ = self.frame_extents()
        return (x - left, y - top)

    def inner_size(self) -> tuple[int, int]:
        return self.geometry()[2:]

    def size_hints(self) -> dict[str, tuple[int, int]]:
        """WM_NORMAL_HINTS as {"minimum": (w, h), "maximum": ...} (keys present when set)."""
        hints = {}
        for line in self._prop("WM_NORMAL_HINTS").splitlines():
            line = line.strip()
            for key, label in (("minimum", "program specified minimum size:"),
                               ("maximum", "program specified maximum size:")):
                if line.startswith(label):
                    w, h = line[len(label):].split(" by ")
                    hints[key] = (int(w), int(h))
        return hints

    def icons(self) -> list[tuple[int, int, list[int]]]:
        """The images of _NET_WM_ICON as (width, height, ARGB pixels)."""
        out = self.display.xprop("-id", str(self.id), "-notype", "32c", "_NET_WM_ICON")
        if "=" not in out:
            return []
        values = [int(v) for v in out.split("=", 1)[1].replace("\n", ",").split(",") if v.strip()]
        images = []
        while len(values) >= 2:
            w, h = values[0], values[1]
            images.append((w, h, values[2:2 + w * h]))
            values = values[2 + w * h:]
        return images

    def wm_class(self) -> tuple[str, ...]:
        """WM_CLASS: (instance name, class name)."""
        out = self._prop("WM_CLASS")
        if "=" not in out:
            return ()
        return tuple(p.strip().strip('"') for p in out.split("=", 1)[1].split(","))

    def state(self) -> set[str]:
        """_NET_WM_STATE atoms without the prefix, e.g. {"MAXIMIZED_VERT", "HIDDEN", "FOCUSED"}."""
        out = self._prop("_NET_WM_STATE")
        if "=" not in out:
            return set()
        return {a.strip().removeprefix("_NET_WM_STATE_") for a in out.split("=", 1)[1].split(",")
                if a.strip()}

    def is_viewable(self) -> bool:
        out = self.display.tool("xwininfo", "-id", str(self.id), check=False).stdout
        return "IsViewable" in out

    def is_active(self) -> bool:
        out = self.display.xprop("-root", "_NET_ACTIVE_WINDOW")
        return out.rstrip().endswith(hex(self.id))

    def is_urgent(self) -> bool:
        """The urgency hint: XUrgencyHint (1 << 8) among the flags of WM_HINTS."""
        out = self._prop_formatted("WM_HINTS", "32i", " $0")
        flags = out.split()[-1] if out.split() else ""
        return flags.isdigit() and bool(int(flags) & (1 << 8))

    def resize(self, width: int, height: int) -> None:
        """Asks for a client size; the window manager enforces the size hints."""
        self.display.xdotool("windowsize", str(self.id), str(width), str(height))

    def move(self, x: int, y: int) -> None:
        self.display.xdotool("windowmove", str(self.id), str(x), str(y))

    def activate(self) -> None:
        self.display.xdotool("windowactivate", "--sync", str(self.id), check=False)

    def key(self, *keys: str) -> None:
        """Activates the window, then types the key chords."""
        self.activate()
        self.display.key(*keys)

    def ping(self, timeout: float = DEFAULT_TIMEOUT) -> None:
        """A round trip through the program's event loop: once it returns, whatever the
        program did before it read the ping has reached the X server (the answer
        follows those requests on the program's connection)."""
        ping(self.display.name, self.id, timeout)

    def set_state(self, action: str, *atoms: str) -> None:
        """EWMH _NET_WM_STATE request: action "add", "remove" or "toggle"; atoms like
        "MAXIMIZED_VERT", "FULLSCREEN"."""
        code = {"remove": 0, "add": 1, "toggle": 2}[action]
        ids = [self.display.x.atom("_NET_WM_STATE_" + a) for a in atoms][:2]
        self.display.x.client_message(self.id, "_NET_WM_STATE", [code, *ids, 0, 1][:5], to_root=True)

    def maximize(self) -> None:
        self.set_state("add", "MAXIMIZED_VERT", "MAXIMIZED_HORZ")

    def minimize(self) -> None:
        self.display.xdotool("windowminimize", str(self.id), check=False)

    def close(self) -> None:
        """What the close button does: the window manager sends WM_DELETE_WINDOW."""
        self.display.x.client_message(self.id, "_NET_CLOSE_WINDOW", [0, 1], to_root=True)

    def screenshot(self, *, with_frame: bool = False) -> Image:
        x, y, w, h = self.geometry()
        if with_frame:
            left, right, top, bottom = self.frame_extents()
            x, y, w, h = x - left, y - top, w + left + right, h + top + bottom
        return self.display.screenshot().crop(x, y, w, h)


# ---------------------------------------------------------------- program runs

class Profile:
    """A fresh HOME with its own XDG folders; reuse one across runs to keep state."""

    def __init__(self, root: str):
        self.root = root
        self.home = os.path.join(root, "home")
        self.data = os.path.join(self.home, ".local", "share")
        self.config = os.path.join(self.home, ".config")
        self.cache = os.path.join(self.home, ".cache")
        self.state = os.path.join(self.home, ".local", "state")
        self.runtime = os.path.join(root, "runtime")
        self.downloads = os.path.join(self.home, "Downloads")
        for d in (self.data, self.config, self.cache, self.state, self.downloads):
            os.makedirs(d, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        with open(os.path.join(self.config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        self._install_handoff_recorder()

    HANDOFF_SCHEMES = ("http", "https", "mailto", "tel", "sms", "callto", "ftp", "webcal")

    def _install_handoff_recorder(self) -> None:
        # The system's default handler for these schemes is a recorder, so a test sees
        # what the program hands to the system instead of a browser or mail program.
        self.handoff_log = os.path.join(self.root, "handoffs.log")
        self.recorder = recorder = os.path.join(self.root, "record-handoff")
        with open(recorder, "w") as f:
            f.write(f'#!/bin/sh\nfor u in "$@"; do printf \'%s\\n\' "$u" >> "{self.handoff_log}"; done\n')
        os.chmod(recorder, 0o755)
        apps = os.path.join(self.data, "applications")
        os.makedirs(apps, exist_ok=True)
        mime = ";".join("x-scheme-handler/" + s for s in self.HANDOFF_SCHEMES)
        with open(os.path.join(apps, "e2e-handoff.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=e2e hand-off recorder\n"
                    f"Exec={recorder} %u\nNoDisplay=true\nMimeType={mime};\n")
        with open(os.path.join(self.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for s in self.HANDOFF_SCHEMES:
                f.write(f"x-scheme-handler/{s}=e2e-handoff.desktop\n")

    def handle_scheme(self, scheme: str) -> None:
        """Makes the recorder the default handler of one more scheme (before a launch)."""
        self.handle_type("x-scheme-handler/" + scheme)

    def handle_type(self, mime: str) -> None:
        """Makes the recorder the default application for a content type, e.g.
        "text/plain", so files of that type handed to the system show up too."""
        with open(os.path.join(self.config, "mimeapps.list"), "a") as f:
            f.write(f"{mime}=e2e-handoff.desktop\n")
        desktop = os.path.join(self.data, "applications", "e2e-handoff.desktop")
        with open(desktop) as f:
            text = f.read()
        with open(desktop, "w") as f:
            f.write(text.replace("MimeType=", f"MimeType={mime};", 1))

    def handoffs(self) -> list[str]:
        """URLs handed to the system's default handler so far, in order."""
        try:
            with open(self.handoff_log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def settled_handoffs(self, timeout: float = DEFAULT_TIMEOUT) -> list[str]:
        """handoffs() once no recorder runs: GIO starts a handler before the program's
        call returns, so after a hand-off that came later than the ones being ruled out,
        every earlier one has been written by now."""
        def running() -> bool:
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        if self.recorder.encode() in f.read().split(b"\0"):
                            return True
                except OSError:
                    pass
            return False
        wait_until(lambda: not running(), timeout, "the hand-off recorders to finish")
        return self.handoffs()

    def wait_handoff(self, url: str | Callable[[str], bool],
                     timeout: float = DEFAULT_TIMEOUT) -> str:
        """Waits until a URL equal to `url` (or passing it, if callable) was handed off."""
        match = url if callable(url) else (lambda u: u == url)
        return wait_until(lambda: next((u for u in self.handoffs() if match(u)), None),
                          timeout, f"a hand-off of {url if isinstance(url, str) else 'a URL'}")

    @property
    def env(self) -> dict[str, str]:
        return {"HOME": self.home, "XDG_DATA_HOME": self.data, "XDG_CONFIG_HOME": self.config,
                "XDG_CACHE_HOME": self.cache, "XDG_STATE_HOME": self.state,
                "XDG_RUNTIME_DIR": self.runtime}


class App:
    """One run of a program (ours by default) with a profile; output goes to files."""

    def __init__(self, env: "Environment", argv: list[str], profile: Profile,
                 process_env: dict[str, str], cwd: str | None):
        self.env, self.argv, self.profile = env, argv, profile
        n = len([f for f in os.listdir(profile.root) if f.startswith("stderr")])
        self._out_path = os.path.join(profile.root, f"stdout.{n}")
        self._err_path = os.path.join(profile.root, f"stderr.{n}")
        self.started = time.monotonic()
        with open(self._out_path, "wb") as out, open(self._err_path, "wb") as err:
            self.proc = subprocess.Popen(argv, env=process_env, cwd=cwd or profile.home,
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                         start_new_session=True, preexec_fn=_die_with_parent)
        self.pid = self.proc.pid

    @property
    def stdout(self) -> str:
        with open(self._out_path, errors="replace") as f:
            return f.read()

    @property
    def stderr(self) -> str:
        with open(self._err_path, errors="replace") as f:
            return f.read()

    @property
    def returncode(self) -> int | None:
        return self.proc.poll()

    def running(self) -> bool:
        return self.proc.poll() is None

    def windows(self) -> list[Window]:
        return self.env.display.windows(pid=self.pid)

    def window(self, title: str | None = None, *, timeout: float = DEFAULT_TIMEOUT) -> Window:
        """Waits for a visible top-level window of this process (with `title`, if given)."""
        def find():
            if self.proc.poll() is not None:
                raise HarnessError(f"program exited with {self.proc.returncode} before its "
                                   f"window showed; stderr:\n{self.stderr}")
            for w in self.windows():
                if title is None or w.title() == title:
                    return w
            return None
        return wait_until(find, timeout, f"a window {title or ''} of pid {self.pid}")

    def wait(self, timeout: float = DEFAULT_TIMEOUT) -> int:
        """Waits for the process to end; returns its exit status."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"program still running after {timeout:g}s") from None

    def close(self, timeout: float = DEFAULT_TIMEOUT) -> int:
        """Closes every window as a user would, then waits for the exit status."""
        for w in self.windows():
            w.close()
        return self.wait(timeout)

    def kill(self) -> None:
        """Ends the run and whatever it started (its own session) at once."""
        if self.proc.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()


class Environment:
    """Everything a run needs inside the namespace. Use as a context manager, or
    through TestCase, which keeps one per test file."""

    def __init__(self, *, online: bool = True, display: bool = True):
        if not in_namespace():
            raise HarnessError("not inside the test namespace: call harness.enter_namespace() "
                               "or run the test file as a script")
        self.tmp = tempfile.mkdtemp(prefix="plenora-e2e-")
        self._apps: list[App] = []
        self._mounts: list[str] = []
        self.names: names.NameServer | None = None
        self.display: Display | None = None
        self.service: Service | None = None
        try:
            os.makedirs(os.path.join(self.tmp, "certs"))
            self.certs = Certificates(os.path.join(self.tmp, "certs"))
            hosts = os.path.join(self.tmp, "hosts")
            with open(hosts, "w") as f:
                f.write("127.0.0.1 localhost\n::1 localhost\n")
                f.write("127.0.0.1 " + " ".join(SERVICE_HOSTS + OTHER_SITES) + "\n")
            # Lookups /etc/hosts leaves open go to our name server, which answers at once.
            resolv = os.path.join(self.tmp, "resolv.conf")
            with open(resolv, "w") as f:
                f.write("nameserver 127.0.0.1\n")
            for source, target in ((hosts, "/etc/hosts"), (resolv, "/etc/resolv.conf"),
                                   (self.certs.bundle, "/etc/ssl/certs/ca-certificates.crt")):
                _bind_over(source, target)
                self._mounts.append(target)
            self.network = Network()
            self.names = names.NameServer(
                {n: "127.0.0.1" for n in ("localhost",) + SERVICE_HOSTS + OTHER_SITES})
            if online:
                self.network.online()
            self.service = Service(self.certs)
            if display:
                self.display = self._new_display(SCREEN)
        except BaseException:
            self.close()
            raise
        atexit.register(self.close)

    def _new_display(self, size: tuple[int, int]) -> Display:
        directory = tempfile.mkdtemp(prefix="display-", dir=self.tmp)
        return Display(directory, size)

    def restart_display(self, width: int, height: int) -> Display:
        """Replaces the display with a fresh one of another screen size (runs still on
        the old display lose it; launch after this)."""
        if self.display:
            self.display.close()
        self.display = None
        self.display = self._new_display((width, height))
        return self.display

    def new_profile(self) -> Profile:
        return Profile(tempfile.mkdtemp(prefix="profile-", dir=self.tmp))

    def process_env(self, profile: Profile, *, display: bool = True, accessibility: bool = False,
                    extra: dict[str, str] | None = None) -> dict[str, str]:
        keep = ("PATH", "LANG", "LC_ALL", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
        env = {k: os.environ[k] for k in keep if k in os.environ}
        env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin")
        env.setdefault("LANG", "C.UTF-8")
        env.update(profile.env)
        env["SSL_CERT_FILE"] = self.certs.bundle
        if not accessibility:
            env["NO_AT_BRIDGE"] = "1"  # no accessibility bus unless a test starts one
        if display and self.display:
            env.update(self.display.env)
        env.update(extra or {})
        return env

    def launch(self, argv: list[str] | None = None, *, profile: Profile | None = None,
               display: bool = True, accessibility: bool = False,
               env: dict[str, str] | None = None, cwd: str | None = None) -> App:
        """Starts the program (or argv) with a profile (a fresh one unless given).
        display=False starts it with no display at all; accessibility=True lets it join
        the display's accessibility bus (accessibility.py starts one)."""
        profile = profile or self.new_profile()
        app = App(self, argv or [program_path()], profile,
                  self.process_env(profile, display=display, accessibility=accessibility,
                                   extra=env), cwd)
        self._apps.append(app)
        return app

    def reset(self, *, online: bool = True) -> None:
        """Between tests: ends leftover runs, clears the service, sets the network."""
        for app in self._apps:
            app.kill()
        self._apps.clear()
        if self.service:
            self.service.reset()
        if self.display and self.display.size != SCREEN:
            self.restart_display(*SCREEN)
        if online:
            self.network.online()
        else:
            self.network.offline()

    def close(self) -> None:
        for app in self._apps:
            app.kill()
        self._apps.clear()
        if self.display:
            self.display.close()
            self.display = None
        if self.service:
            self.service.close()
            self.service = None
        if self.names:
            self.names.close()
            self.names = None
        # A bind mount whose source is deleted can no longer be mounted over, and
        # a later environment in this namespace mounts the same targets again.
        for target in reversed(self._mounts):
            _run("umount", "--no-mtab", target, check=False)
        self._mounts.clear()
        if os.environ.get("PLENORA_E2E_KEEP"):
            print(f"kept {self.tmp}", file=sys.stderr)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self) -> "Environment":
        return self

    def __exit__(self, *exc) -> None:
        self.close()


class TestCase(unittest.TestCase):
    """One Environment per test file (set up on first use); each test starts online
    (unless start_online is False) with an empty service, and its runs are ended after it."""

    start_online = True
    _environment: Environment | None = None

    @classmethod
    def environment(cls) -> Environment:
        if TestCase._environment is None:
            TestCase._environment = Environment()
        return TestCase._environment

    def setUp(self) -> None:
        self.env = self.environment()
        self.env.reset(online=self.start_online)
        self.service = self.env.service
        self.display = self.env.display
        self.network = self.env.network
        self.addCleanup(self._save_failure_screenshot)

    def _save_failure_screenshot(self) -> None:
        directory = os.environ.get("PLENORA_E2E_ARTIFACTS")
        failed = not getattr(getattr(self, "_outcome", None), "success", True)
        if directory and failed and self.display:
            self.display.screenshot().save_png(os.path.join(directory, self.id() + ".png"))

    def launch(self, **kw) -> App:
        return self.env.launch(**kw)

    def assertEventuallyEqual(self, get: Callable[[], object], expected: object,
                              msg: str = "value", timeout: float = DEFAULT_TIMEOUT):
        return wait_equal(get, expected, timeout, msg)

    def restart_display(self, width: int, height: int) -> Display:
        """A fresh display with another screen size for the rest of this test."""
        self.display = self.env.restart_display(width, height)
        return self.display

    def assertEventually(self, check: Callable[[], object], msg: str = "condition",
                         timeout: float = DEFAULT_TIMEOUT):
        return wait_until(check, timeout, msg)

    def later_keys(self, window: Window) -> dict:
        """Types x, then y, into window and returns the data of the page's report of y
        (its page runs LATER_KEYS). The engine hands a page one key at a time, each once
        the program has acted on the one before, so a navigation that earlier keys or
        events started has by then begun to unload the page ("leaving") or replaced it
        (another "later" id)."""
        started = time.monotonic()
        window.key("x")
        window.key("y")
        return self.service.wait_report("later", after=started).data
