"""A mail server on loopback for the tests: STARTTLS or implicit TLS on a certificate the test
made, AUTH, and the failures a real server answers with.

    /usr/bin/python3 smtp_server.py --dir DIR --cert CERT --key KEY [--smtps]
        [--user U --password P] [--fail-after N] [--refuse ADDRESS]...
        [--delay-reply SECONDS] [--drop-after N] [--delay-greeting SECONDS]

It writes its port to DIR/port once it listens, each message it accepts to DIR/NNN.eml (with
the envelope in DIR/NNN.envelope), the client port of each connection to DIR/connections (a port again after STARTTLS), and runs
until it is sent SIGTERM. --fail-after N answers every message after the N-th with a temporary
refusal; --refuse answers RCPT TO for that address with a permanent one. --delay-reply keeps
each message and waits before it says so; --drop-after N keeps the N-th message and drops the
connection instead of replying, as a server that dies at that moment would. --delay-greeting
takes each connection (it is in DIR/connections at once) and waits before it greets it, as a
server under load does.
"""

import argparse
import asyncio
import os
import signal
import socket
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Handler:
    def __init__(self, args):
        self.args = args
        self.accepted = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.args.refuse:
            return "550 5.1.1 <%s>: no such mailbox here" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            if self.args.fail_after is not None and self.accepted >= self.args.fail_after:
                return "451 4.3.0 try again later"
            self.accepted += 1
            n = self.accepted
        base = os.path.join(self.args.dir, "%03d" % n)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".envelope", "w") as f:
            f.write("from %s\n" % envelope.mail_from)
            for to in envelope.rcpt_tos:
                f.write("to %s\n" % to)
            f.write("tls %s\n" % ("yes" if session.ssl else "no"))
            f.write("auth %s\n" % ("yes" if session.authenticated else "no"))
        if self.args.drop_after is not None and n == self.args.drop_after:
            server.transport.abort()
            return "421 4.3.0 gone"
        if self.args.delay_reply:
            await asyncio.sleep(self.args.delay_reply)
        return "250 2.0.0 Ok: queued as Q%03d" % n


class CountingSMTP(SMTP):
    def __init__(self, *a, log=None, delay_greeting=0, **kw):
        super().__init__(*a, **kw)
        self.log = log
        self.delay_greeting = delay_greeting

    def connection_made(self, transport):
        # STARTTLS makes the connection anew on the same socket: its client port tells them
        # apart.
        peer = transport.get_extra_info("peername")
        with open(self.log, "a") as f:
            f.write("%s\n" % (peer[1] if peer else "?"))
        super().connection_made(transport)

    async def _handle_client(self):
        # The greeting is the first thing the session says: held back, the client waits.
        if self.delay_greeting:
            await asyncio.sleep(self.delay_greeting)
        await super()._handle_client()


class CountingController(Controller):
    def __init__(self, *a, log=None, **kw):
        self.log = log
        self.delay_greeting = 0
        super().__init__(*a, **kw)

    def factory(self):
        return CountingSMTP(self.handler, log=self.log, delay_greeting=self.delay_greeting,
                            **self.SMTP_kwargs)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--smtps", action="store_true")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--fail-after", type=int)
    p.add_argument("--refuse", action="append", default=[])
    p.add_argument("--delay-reply", type=float, default=0)
    p.add_argument("--drop-after", type=int)
    p.add_argument("--delay-greeting", type=float, default=0)
    args = p.parse_args()

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (args.user is not None and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        if ok:
            pass
        return AuthResult(success=ok, handled=False)

    kwargs = dict(authenticator=authenticator, auth_required=args.user is not None,
                  auth_require_tls=True)
    if args.smtps:
        # The server's own test for TLS knows only STARTTLS: on implicit TLS it would never
        # offer the login.
        kwargs.update(ssl_context=context, auth_require_tls=False)
    else:
        kwargs.update(tls_context=context, require_starttls=True)
    port = free_port()
    controller = CountingController(Handler(args), hostname="127.0.0.1", port=port,
                                    log=os.path.join(args.dir, "connections"), **kwargs)
    controller.start()
    # Set once started: the controller's own connection is greeted at once.
    controller.delay_greeting = args.delay_greeting
    # The controller's own connection, made to see that the server is up, is none of the
    # client's.
    connections = os.path.join(args.dir, "connections")
    if os.path.exists(connections):
        os.remove(connections)
    with open(os.path.join(args.dir, "port.tmp"), "w") as f:
        f.write(str(port))
    os.rename(os.path.join(args.dir, "port.tmp"), os.path.join(args.dir, "port"))
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
