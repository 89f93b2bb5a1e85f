#!/usr/bin/python3
"""SMTP server for the tests: aiosmtpd on a free loopback port.

Run with Debian's /usr/bin/python3 (python3-aiosmtpd). Prints "PORT <n>" on stdout once it
accepts connections and runs until its standard input closes (or SIGTERM), so it never
outlives the test that started it.

Each message is stored in STORE as NNNN.eml (the bytes received after DATA) and NNNN.json
({"mail_from": ..., "rcpt_tos": [...], "login": ...}); each accepted TCP connection adds a
line to STORE/connections.log, and each command the server reads a line "VERB tls" or
"VERB plain" to STORE/commands.log (the verb only: never what follows it).

  --host ADDR             127.0.0.1 (default) or ::1
  --reject-rcpt ADDR      answer RCPT TO:<ADDR> with "550 5.1.1 user unknown" (repeatable)
  --starttls CERT KEY     offer STARTTLS with this certificate and key
  --require-starttls      refuse mail until STARTTLS was done
  --refuse-starttls       offer STARTTLS (with --starttls) but answer it with 454
  --implicit-tls CERT KEY TLS from the first byte (smtps)
  --login USER PASSWORD   offer AUTH and require it before mail; only this pair is accepted,
                          anything else is answered "535 5.7.8 Authentication credentials invalid"
  --auth-over-plain       offer and accept AUTH before TLS as well (by default only after it)
  --auth-mechanism MECH   offer only these mechanisms (repeatable; PLAIN and LOGIN by default)
  --stall-in-data         answer DATA with 354, then read nothing more
  --stall-after-data      never answer the final dot (and store nothing)
  --stall-after-quit      take the mail, then never answer QUIT
  --refusal-lines N       answer the final dot with a 554 refusal N lines long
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
from aiosmtpd.smtp import SMTP, AuthResult

# Longer than any test runs: a stalled server is ended by the test stopping it.
STALL_SECONDS = 3600
BUILTIN_MECHANISMS = {"PLAIN", "LOGIN"}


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

    def _append(self, name, line):
        if not self.counting:
            return
        with self.lock:
            with open(os.path.join(self.directory, name), "a") as f:
                f.write(line + "\n")

    def connection(self, peer):
        self._append("connections.log", peer)

    def command(self, verb, encrypted):
        self._append("commands.log", f"{verb} {'tls' if encrypted else 'plain'}")

    def message(self, mail_from, rcpt_tos, content, login):
        with self.lock:
            self.count += 1
            stem = f"{self.count:04d}"
            self._write(stem + ".eml", content)
            envelope = {"mail_from": mail_from, "rcpt_tos": list(rcpt_tos), "login": login}
            # The envelope is written last: a reader that sees it finds the message too.
            self._write(stem + ".json", json.dumps(envelope).encode())


class Handler:
    def __init__(self, store, options):
        self.store = store
        self.options = options
        self.rejected = {r.lower() for r in options.reject_rcpt}

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.rejected:
            return "550 5.1.1 user unknown"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.options.stall_after_data:
            await asyncio.sleep(STALL_SECONDS)
        lines = self.options.refusal_lines
        if lines:
            refusal = [f"554-5.6.0 Refusal line {i} of {lines}" for i in range(1, lines)]
            return "\r\n".join(refusal + ["554 5.6.0 Message refused"])
        login = session.login_data.decode() if isinstance(session.login_data, bytes) else None
        self.store.message(envelope.mail_from, envelope.rcpt_tos, envelope.original_content, login)
        return "250 2.0.0 Message accepted"


def authenticator(user, password):
    def check(server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == user.encode() and auth_data.password == password.encode()
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    return check


class TestSMTP(SMTP):
    store = None
    options = None

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        for verb, method in list(self._smtp_methods.items()):
            self._smtp_methods[verb] = self._logged(verb, method)

    def _logged(self, verb, method):
        async def logged(arg):
            self.store.command(verb, self._encrypted())
            return await method(arg)

        return logged

    def _encrypted(self):
        return self.transport is not None and self.transport.get_extra_info("ssl_object") is not None

    def connection_made(self, transport):
        peer = transport.get_extra_info("peername")
        self.store.connection(peer[0] if peer else "?")
        super().connection_made(transport)

    async def smtp_STARTTLS(self, arg):
        if self.options.refuse_starttls:
            await self.push("454 4.7.0 TLS not available due to temporary reason")
            return
        await super().smtp_STARTTLS(arg)

    async def smtp_DATA(self, arg):
        if self.options.stall_in_data and self.envelope.rcpt_tos:
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await asyncio.sleep(STALL_SECONDS)
            return
        await super().smtp_DATA(arg)

    async def smtp_QUIT(self, arg):
        if self.options.stall_after_quit:
            await asyncio.sleep(STALL_SECONDS)
        await super().smtp_QUIT(arg)


class BoundController(Controller):
    """Listens on a socket bound beforehand to port 0, so the port is free by construction."""

    def __init__(self, handler, sock, store, options, **kwargs):
        host, port = sock.getsockname()[:2]
        super().__init__(handler, hostname=host, port=port, **kwargs)
        self.sock = sock
        self.store = store
        self.options = options

    def _create_server(self):
        return self.loop.create_server(self._factory_invoker, sock=self.sock, ssl=self.ssl_context)

    def factory(self):
        smtp = TestSMTP(self.handler, **self.SMTP_kwargs)
        smtp.store = self.store
        smtp.options = self.options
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
    parser.add_argument("--refuse-starttls", action="store_true")
    parser.add_argument("--implicit-tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--login", nargs=2, metavar=("USER", "PASSWORD"))
    parser.add_argument("--auth-over-plain", action="store_true")
    parser.add_argument("--auth-mechanism", action="append", default=[])
    parser.add_argument("--stall-in-data", action="store_true")
    parser.add_argument("--stall-after-data", action="store_true")
    parser.add_argument("--stall-after-quit", action="store_true")
    parser.add_argument("--refusal-lines", type=int, default=0)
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
        if args.login:
            kwargs["authenticator"] = authenticator(*args.login)
            kwargs["auth_required"] = True
            kwargs["auth_require_tls"] = not args.auth_over_plain
            if args.auth_mechanism:
                kwargs["auth_exclude_mechanism"] = BUILTIN_MECHANISMS - set(args.auth_mechanism)
        controller = BoundController(Handler(store, args), sock, store, args, **kwargs)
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
