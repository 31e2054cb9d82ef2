"""The namespace's name server: answers every lookup at once from the harness's table.

Without it the resolver asks the machine's name server, which cannot be reached from
inside the namespace: every lookup that /etc/hosts does not settle (an IPv6 lookup of
a service name, any unknown name) then waits for the resolver's time-out. A user's
working resolver answers at once, and so does this one: an address for a known name
(A records only; an AAAA query gets an empty answer), "no such name" for the rest.
DNS messages as in RFC 1035, over UDP and TCP on 127.0.0.1:53.
"""

from __future__ import annotations

import socket
import socketserver
import struct
import threading
import time

_A, _CLASS_IN = 1, 1
_NOERROR, _FORMERR, _NXDOMAIN, _NOTIMP = 0, 1, 3, 4


def _read_name(message: bytes, offset: int) -> tuple[str, int]:
    labels = []
    while True:
        if offset >= len(message):
            raise ValueError("name runs past the message")
        length = message[offset]
        offset += 1
        if length == 0:
            return ".".join(labels), offset
        if length & 0xC0:
            raise ValueError("compressed name in a question")
        labels.append(message[offset:offset + length].decode("ascii", "replace"))
        offset += length


def answer(query: bytes, table: dict[str, str]) -> bytes | None:
    """The response to one DNS query, or None for bytes too short to answer."""
    if len(query) < 12:
        return None
    ident, flags, qdcount = struct.unpack(">HHH", query[:6])
    opcode = (flags >> 11) & 0xF
    reply = 0x8000 | (opcode << 11) | 0x0400 | (flags & 0x0100) | 0x0080  # QR AA RD RA

    def header(rcode: int, questions: int, answers: int) -> bytes:
        return struct.pack(">HHHHHH", ident, reply | rcode, questions, answers, 0, 0)

    if opcode != 0:
        return header(_NOTIMP, 0, 0)
    if qdcount != 1:
        return header(_FORMERR, 0, 0)
    try:
        name, end = _read_name(query, 12)
        qtype, qclass = struct.unpack(">HH", query[end:end + 4])
    except (ValueError, struct.error):
        return header(_FORMERR, 0, 0)
    question = query[12:end + 4]
    address = table.get(name.lower().rstrip("."))
    if address is None:
        return header(_NXDOMAIN, 1, 0) + question
    if qtype != _A or qclass != _CLASS_IN:
        return header(_NOERROR, 1, 0) + question  # the name exists, with no record of that type
    record = struct.pack(">HHHIH", 0xC00C, _A, _CLASS_IN, 60, 4) + socket.inet_aton(address)
    return header(_NOERROR, 1, 1) + question + record


class NameServer:
    """Answers from `table` (lower-case name -> IPv4 address) on 127.0.0.1:53, each answer
    `delay` seconds after its query (none unless set: a benchmark stands in for a real
    resolver with it)."""

    def __init__(self, table: dict[str, str], host: str = "127.0.0.1", port: int = 53):
        self.table = {k.lower().rstrip("."): v for k, v in table.items()}
        self.delay = 0.0
        server = self

        class Udp(socketserver.BaseRequestHandler):
            def handle(self):
                data, sock = self.request
                time.sleep(server.delay)
                response = answer(data, server.table)
                if response is not None:
                    sock.sendto(response, self.client_address)

        class Tcp(socketserver.StreamRequestHandler):
            def handle(self):
                while True:
                    size = self.rfile.read(2)
                    if len(size) < 2:
                        return
                    query = self.rfile.read(struct.unpack(">H", size)[0])
                    time.sleep(server.delay)
                    response = answer(query, server.table)
                    if response is None:
                        return
                    self.wfile.write(struct.pack(">H", len(response)) + response)

        class UdpServer(socketserver.ThreadingUDPServer):
            daemon_threads = True
            allow_reuse_address = True

        class TcpServer(socketserver.ThreadingTCPServer):
            daemon_threads = True
            allow_reuse_address = True

        self._servers = [UdpServer((host, port), Udp), TcpServer((host, port), Tcp)]
        for s in self._servers:
            threading.Thread(target=s.serve_forever, daemon=True, name="names").start()

    def close(self) -> None:
        for s in self._servers:
            s.shutdown()
            s.server_close()
