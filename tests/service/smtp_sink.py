"""A mail server on 127.0.0.1 for the delivery tests: every message it accepts is written to
stdout as one JSON line. With --user and --password it demands that login (AUTH PLAIN/LOGIN);
with --cert and --key it demands STARTTLS before anything else.
Prints "ready PORT" once it answers; stops when stdin closes."""
import argparse
import base64
import json
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Sink:
    async def handle_DATA(self, server, session, envelope):
        line = {"from": envelope.mail_from, "to": envelope.rcpt_tos, "tls": session.ssl is not None,
                "data": base64.b64encode(envelope.content).decode()}
        print(json.dumps(line), flush=True)
        return "250 OK"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--cert")
    p.add_argument("--key")
    a = p.parse_args()
    auth = {}
    if a.user:
        def authenticator(server, session, envelope, mechanism, data):
            ok = isinstance(data, LoginPassword) and data.login.decode() == a.user and data.password.decode() == a.password
            return AuthResult(success=ok, handled=False)  # unhandled failure: aiosmtpd answers 535
        # Loopback only, so the test may log in without TLS.
        auth = dict(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    if a.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(a.cert, a.key)
        auth.update(tls_context=ctx, require_starttls=True)
    c = Controller(Sink(), hostname="127.0.0.1", port=a.port, **auth)
    c.start()
    print(f"ready {a.port}", flush=True)
    sys.stdin.read()
    c.stop()


if __name__ == "__main__":
    main()
