"""A real FTP server for the tests: pyftpdlib on 127.0.0.1, one user, one root folder.

The settings come as one JSON object on standard input (so the password never stands on a
command line): {"root": folder, "user": name, "password": text, "limit": bytes per second or 0,
"perm": pyftpdlib's permission letters (optional; "f" is rename), "full": true for a server whose
disk is full (optional: every upload is refused as such), "renameOver": false for a server that
renames onto no existing name (optional), "noSize": true for a server that knows no SIZE
command (optional)}.
The server binds a free port, prints "PORT <number>" and serves until it is terminated or its
standard input closes (the test that started it has gone), whichever comes first.
"""
import json
import os
import signal
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    settings = json.loads(sys.stdin.readline())
    authorizer = DummyAuthorizer()
    authorizer.add_user(settings["user"], settings["password"], settings["root"], perm=settings.get("perm") or "elradfmwMT")

    handler = type("Handler", (FTPHandler,), {})
    handler.authorizer = authorizer
    handler.banner = "quillet test server"
    handler.auth_failed_timeout = 0.1  # the default 3 s only slows the wrong-password tests
    if settings.get("full"):
        handler.ftp_STOR = lambda self, file, mode="w": self.respond("552 Disk full: no space left on device.")
    if settings.get("renameOver") is False:
        rename_to = FTPHandler.ftp_RNTO

        def ftp_RNTO(self, path):
            if os.path.exists(path):
                self._rnfr = None
                return self.respond("553 Cannot rename onto an existing file.")
            return rename_to(self, path)

        handler.ftp_RNTO = ftp_RNTO
    if settings.get("noSize"):
        handler.ftp_SIZE = lambda self, path: self.respond("502 Command not implemented.")
    limit = int(settings.get("limit") or 0)
    if limit > 0:
        dtp = type("Throttled", (ThrottledDTPHandler,), {})
        dtp.read_limit = limit
        dtp.write_limit = limit
        handler.dtp_handler = dtp

    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)

    def watch_stdin():
        sys.stdin.read()  # returns when the test closes the pipe or ends
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
