#!/usr/bin/env python3
"""A score board out of order, for the window tests, on 127.0.0.1.

Usage: bad_board.py PORT_FILE MANNER
  trickles      every answer's head comes a byte at a time, a byte every half second,
                for ever
  slow-games    joining and tokens are answered at once; a game sent, or asked for its
                verdict, trickles as above
Each request is written to standard output, one line each, as it comes.
"""
import http.server
import json
import os
import sys
import threading
import time


LOG = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def trickle(self):
        try:
            for c in b"HTTP/1.1 200 OK\r\nX-Slow: ":
                self.wfile.write(bytes([c]))
                self.wfile.flush()
                time.sleep(0.5)
            while True:
                self.wfile.write(b"a")
                self.wfile.flush()
                time.sleep(0.5)
        except OSError:
            pass
        self.close_connection = True

    def answer(self, body):
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        # One write a line, under a lock: requests come on threads of their own (the
        # outbox's game and the next game's token at once), and print's pieces would mix.
        with LOG:
            sys.stdout.write("%s %s\n" % (self.command, self.path))
            sys.stdout.flush()
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        if MANNER == "slow-games":
            if self.path.endswith("/v1/players"):
                return self.answer({"player": 1, "name": "Slow", "secret": "s" * 40})
            if "/tokens" in self.path:
                return self.answer({"token": "t" * 40, "clock": "12:00:00.00", "level": 1})
        self.trickle()

    do_GET = handle_any
    do_POST = handle_any


MANNER = sys.argv[2]
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(sys.argv[1] + ".part", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(sys.argv[1] + ".part", sys.argv[1])
server.serve_forever()
