#!/usr/bin/python3
"""SMTP server for the tests: aiosmtpd on a free loopback port.

Run with Debian's /usr/bin/python3 (python3-aiosmtpd). Prints "PORT <n>" on stdout once it
accepts connections and runs until its standard input closes (or SIGTERM), so it never
outlives the test that started it.

Each message is stored in STORE as NNNN.eml (the bytes received after DATA) and NNNN.json
({"mail_from": ..., "rcpt_tos": [...]}); each accepted TCP connection adds a line to
STORE/connections.log.

  --host ADDR             127.0.0.1 (default) or ::1
  --reject-rcpt ADDR      answer RCPT TO:<ADDR> with "550 5.1.1 user unknown" (repeatable)
  --starttls CERT KEY     offer STARTTLS with this certificate and key
  --require-starttls      refuse mail until STARTTLS was done
  --implicit-tls CERT KEY TLS from the first byte (smtps)
  --silent                accept connections and never say a word
"""

import argparse
import asyncio
import json
import logging
import os
import signal
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP


class Store:
    def __init__(self, directory):
        self.directory = directory
        self.lock = threading.Lock()
        self.count = 0
        self.counting = False

    def _write(self, name, data):
        path = os.path.join(self.directory, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)

    def connection(self, peer):
        if not self.counting:
            return
        with self.lock:
            with open(os.path.join(self.directory, "connections.log"), "a") as f:
                f.write(f"{peer}\n")

    def message(self, mail_from, rcpt_tos, content):
        with self.lock:
            self.count += 1
            stem = f"{self.count:04d}"
            self._write(stem + ".eml", content)
            envelope = {"mail_from": mail_from, "rcpt_tos": list(rcpt_tos)}
            # The envelope is written last: a reader that sees it finds the message too.
            self._write(stem + ".json", json.dumps(envelope).encode())


class Handler:
    def __init__(self, store, rejected):
        self.store = store
        self.rejected = {r.lower() for r in rejected}

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.rejected:
            return "550 5.1.1 user unknown"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.store.message(envelope.mail_from, envelope.rcpt_tos, envelope.original_content)
        return "250 2.0.0 Message accepted"


class CountingSMTP(SMTP):
    store = None

    def connection_made(self, transport):
        peer = transport.get_extra_info("peername")
        self.store.connection(peer[0] if peer else "?")
        super().connection_made(transport)


class BoundController(Controller):
    """Listens on a socket bound beforehand to port 0, so the port is free by construction."""

    def __init__(self, handler, sock, store, **kwargs):
        host, port = sock.getsockname()[:2]
        super().__init__(handler, hostname=host, port=port, **kwargs)
        self.sock = sock
        self.store = store

    def _create_server(self):
        return self.loop.create_server(self._factory_invoker, sock=self.sock, ssl=self.ssl_context)

    def factory(self):
        smtp = CountingSMTP(self.handler, **self.SMTP_kwargs)
        smtp.store = self.store
        return smtp


def tls_context(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def bind(host):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    # IPPROTO_TCP spelled out: asyncio turns Nagle off only for sockets that say so, and
    # with Nagle the multi-line EHLO reply stalls 40 ms on delayed ACKs.
    sock = socket.socket(family, socket.SOCK_STREAM, socket.IPPROTO_TCP)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((host, 0))
    sock.listen(16)
    return sock


def run_silent(sock, store):
    """Takes every connection and keeps it open without a greeting."""
    held = []

    def accept_loop():
        while True:
            try:
                conn, peer = sock.accept()
            except OSError:
                return
            store.connection(peer[0])
            held.append(conn)

    store.counting = True
    threading.Thread(target=accept_loop, daemon=True).start()
    return lambda: (sock.close(), [c.close() for c in held])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("store")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--reject-rcpt", action="append", default=[])
    parser.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--require-starttls", action="store_true")
    parser.add_argument("--implicit-tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()

    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    store = Store(args.store)
    sock = bind(args.host)
    port = sock.getsockname()[1]

    if args.silent:
        stop = run_silent(sock, store)
    else:
        kwargs = {"server_hostname": "korvimag-test.invalid", "ready_timeout": 30}
        if args.starttls:
            kwargs["tls_context"] = tls_context(*args.starttls)
            kwargs["require_starttls"] = args.require_starttls
        if args.implicit_tls:
            kwargs["ssl_context"] = tls_context(*args.implicit_tls)
        controller = BoundController(Handler(store, args.reject_rcpt), sock, store, **kwargs)
        controller.start()  # its own trial connection is over when this returns, uncounted
        store.counting = True
        stop = controller.stop

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    print(f"PORT {port}", flush=True)
    done.wait()
    stop()


if __name__ == "__main__":
    main()
