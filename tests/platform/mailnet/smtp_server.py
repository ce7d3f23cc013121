"""SMTP server for the mail transport tests, on 127.0.0.1 only.

Usage: smtp_server.py SPOOL USER PASSWORD CERT KEY

Listens on three free ports: plain SMTP offering STARTTLS, SMTP with TLS from the first byte,
and plain SMTP without any TLS. All offer AUTH LOGIN (not required; without TLS too). Every
accepted message is written to SPOOL as N.eml (the DATA bytes) and N.json (envelope sender,
recipients, the user that logged in, whether it came over TLS and whether through STARTTLS),
before the server answers 250. Prints "READY <plain port> <tls port> <plain-only port>" once
listening and stops when its standard input closes.
"""
import asyncio
import json
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

spool, user, password, cert, key = sys.argv[1:6]


class Spool:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(spool, "%04d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        login = session.login_data.decode() if session.authenticated and session.login_data else None
        tls = server.transport.get_extra_info("ssl_object") is not None
        meta = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos, "login": login,
                "tls": tls, "starttls": session.ssl is not None}
        with open(base + ".json.part", "w") as f:
            json.dump(meta, f)
        os.rename(base + ".json.part", base + ".json")
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword)
          and auth_data.login == user.encode()
          and auth_data.password == password.encode())
    return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)


async def main():
    loop = asyncio.get_running_loop()
    handler = Spool()

    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(cert, key)

    def factory(starttls):
        return lambda: SMTP(handler, hostname="localhost", decode_data=False, authenticator=authenticator,
                            auth_require_tls=False, auth_exclude_mechanism=["PLAIN"], loop=loop,
                            tls_context=tls if starttls else None, require_starttls=False)

    plain_server = await loop.create_server(factory(True), "127.0.0.1", 0)
    tls_server = await loop.create_server(factory(False), "127.0.0.1", 0, ssl=tls)
    plain_only_server = await loop.create_server(factory(False), "127.0.0.1", 0)
    print("READY %d %d %d" % tuple(s.sockets[0].getsockname()[1]
                                   for s in (plain_server, tls_server, plain_only_server)), flush=True)

    stop = asyncio.Event()

    def watch_stdin():
        sys.stdin.read()
        loop.call_soon_threadsafe(stop.set)

    threading.Thread(target=watch_stdin, daemon=True).start()
    await stop.wait()
    for s in (plain_server, tls_server, plain_only_server):
        s.close()


asyncio.run(main())
