"""SMTP server on 127.0.0.1 for the e-mail tests.

Usage: smtp_server.py MODE OUTDIR USER PASSWORD [CERT KEY]
MODE "starttls" offers STARTTLS (required before AUTH and MAIL); "plain" offers no TLS at all.
Prints the port it listens on, saves every message to OUTDIR/<n>.eml (envelope lines first) and
every accepted login to OUTDIR/logins, and ends when its standard input closes.
"""
import asyncio
import logging
import os
import socket
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Saver:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.outdir, "%d.eml" % self.count)
        with open(path + ".part", "wb") as out:
            out.write(b"MAIL FROM: " + envelope.mail_from.encode() + b"\n")
            for rcpt in envelope.rcpt_tos:
                out.write(b"RCPT TO: " + rcpt.encode() + b"\n")
            out.write(b"\n")
            out.write(envelope.content)
        os.rename(path + ".part", path)
        return "250 OK"


def main():
    # Refused handshakes and logins are what some tests are about: no traces for them.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    mode, outdir, user, password = sys.argv[1:5]
    context = None
    if mode == "starttls":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(sys.argv[5], sys.argv[6])

    def authenticate(server, session, envelope, mechanism, data):
        ok = isinstance(data, LoginPassword) and data.login == user.encode() and data.password == password.encode()
        if ok:
            with open(os.path.join(outdir, "logins"), "a") as log:
                log.write(user + "\n")
        return AuthResult(success=ok)

    handler = Saver(outdir)
    loop = asyncio.new_event_loop()
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    server = loop.run_until_complete(
        loop.create_server(
            lambda: SMTP(handler, hostname="localhost", tls_context=context, require_starttls=context is not None,
                         authenticator=authenticate, auth_require_tls=context is not None, auth_required=True),
            sock=sock))
    print(sock.getsockname()[1], flush=True)
    stdin_closed = loop.create_future()

    class Watch(asyncio.Protocol):
        def connection_lost(self, exc):
            stdin_closed.set_result(None)

    loop.run_until_complete(loop.connect_read_pipe(Watch, sys.stdin))
    loop.run_until_complete(stdin_closed)
    server.close()


main()
