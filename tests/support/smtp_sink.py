#!/usr/bin/env python3
"""A real SMTP server for the tests: aiosmtpd on 127.0.0.1, every mail it
receives written whole (headers and content) to FOLDER as NNNNNN.eml, after
the SMTP dialogue, so a test sees a mail only once the server took it.

python3 smtp_sink.py PORT FOLDER [--auth USER:PASSWORD]
Prints "ready" on standard output once it listens."""
import asyncio
import os
import signal
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = len([n for n in os.listdir(folder) if n.endswith(".eml")])

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = os.path.join(self.folder, "%06d.eml" % self.count)
        with open(name + ".part", "wb") as out:
            out.write(b"X-Envelope-From: " + envelope.mail_from.encode() + b"\r\n")
            out.write(b"X-Envelope-To: " + ",".join(envelope.rcpt_tos).encode() + b"\r\n")
            out.write(envelope.original_content or envelope.content)
        os.rename(name + ".part", name)
        return "250 OK"


def main():
    port = int(sys.argv[1])
    folder = sys.argv[2]
    auth = None
    if len(sys.argv) > 4 and sys.argv[3] == "--auth":
        user, password = sys.argv[4].split(":", 1)

        def authenticator(server, session, envelope, mechanism, data):
            ok = isinstance(data, LoginPassword) and data.login.decode() == user and data.password.decode() == password
            return AuthResult(success=ok, handled=False)

        auth = authenticator
    handler = Sink(folder)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory():
        if auth:
            return SMTP(handler, authenticator=auth, auth_required=True, auth_require_tls=False)
        return SMTP(handler)

    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=port))
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    # The test stops reading once it is told; nothing more goes there.
    sys.stdout = open(os.devnull, "w")
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
