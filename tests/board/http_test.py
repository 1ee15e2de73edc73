#!/usr/bin/env python3
"""The board's HTTP side on a real `zirks-board serve` over loopback, against what a client
may send it: requests a proxy in front could read otherwise, requests from other sites,
the site's headers and its compressed files, the access log and /metrics (`edges`); and
hostile traffic (`hostile`): slow headers, slow bodies and idle kept-alive connections from
many loopback addresses while a new client is answered, a flood of header lines that must
not grow the board's memory, and a stop with slow clients connected.

Every wait has a deadline in seconds, generous: what is tested is that an answer comes at
all while the board is held, never how fast. Every connection is to 127.0.0.1; the
clients' own addresses are others of 127.0.0.0/8, which Linux's loopback takes as they are.

Usage: http_test.py ZIRKS_BOARD edges|hostile [unittest options]
"""

import base64
import ctypes
import gzip
import hashlib
import http.client
import json
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

BOARD = None
# A failure bound for an answer the board owes at once, whatever the traffic.
ANSWER_SECONDS = 10
START_SECONDS = 30
STOP_SECONDS = 20

INDEX = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>t</title>
<style>body { color: #aaa; }</style>
<script src="offline.js" defer></script>
</head><body><p>page</p>
<script>
'use strict';
document.body.dataset.ran = 'yes';
</script>
</body></html>
"""


def die_with_parent():
    """In the child before exec: the board goes when the test does, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def make_site(folder):
    site = os.path.join(folder, "site")
    os.mkdir(site)
    with open(os.path.join(site, "index.html"), "w") as f:
        f.write(INDEX)
    # A program's worth of bytes that compress as a real one does.
    program = b"".join(b"\x00asm\x01\x00\x00\x00" + bytes([i % 7]) * 40 for i in range(4000))
    with open(os.path.join(site, "zirks.wasm"), "wb") as f:
        f.write(program)
    with open(os.path.join(site, "manifest.webmanifest"), "w") as f:
        f.write('{"name": "Zirks"}')
    with open(os.path.join(folder, "secret.txt"), "w") as f:
        f.write("not for the site\n")
    return site


class Board:
    """zirks-board serving on 127.0.0.1, its stderr (the access log) in a file."""

    def __init__(self, *options, site=False):
        self.folder = tempfile.mkdtemp(prefix="zirks-http-")
        self.site = make_site(self.folder) if site else None
        self.log_path = os.path.join(self.folder, "board.log")
        args = [BOARD, "serve", "--create", "--hold-top", "0", "--listen", "127.0.0.1:0",
                "--db", os.path.join(self.folder, "board.sqlite"), "--workers", "0",
                "--address-rate", "1000000", "--player-rate", "1000000",
                "--players-per-hour", "1000000", "--tokens-per-hour", "1000000"]
        if site:
            args += ["--site", self.site]
        args += list(options)
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=self.log,
                                        stdin=subprocess.DEVNULL, preexec_fn=die_with_parent)
        line = self._first_line()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.kill()
            raise RuntimeError("zirks-board did not say its address within %d s: %r\n%s"
                               % (START_SECONDS, line, self.log_text()))
        self.port = int(found.group(1))

    def _first_line(self):
        result = []
        reader = threading.Thread(target=lambda: result.append(self.process.stdout.readline()),
                                  daemon=True)
        reader.start()
        reader.join(START_SECONDS)
        return result[0].decode(errors="replace") if result else ""

    def log_text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def rss_mb(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0

    def stop(self):
        """SIGTERM; the seconds it took to end, or None when it did not within the deadline."""
        if self.process.poll() is not None:
            return 0.0
        started = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(STOP_SECONDS)
        except subprocess.TimeoutExpired:
            self.kill()
            return None
        return time.monotonic() - started

    def finish(self):
        """Stops it, which it must do cleanly (status 0) within the deadline."""
        took = self.stop()
        code = self.process.returncode
        log = self.log_text()
        self.close()
        assert took is not None, "zirks-board did not stop within %d s" % STOP_SECONDS
        assert code == 0, "zirks-board ended with %s:\n%s" % (code, log[-3000:])

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def close(self):
        self.kill()
        self.process.stdout.close()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def request(self, method, path, body=None, headers=None, source="127.0.0.1"):
        """(status, headers as a dict with lower-case names, body) of one request."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=ANSWER_SECONDS,
                                          source_address=(source, 0))
        try:
            conn.request(method, path, body=body, headers=headers or {})
            reply = conn.getresponse()
            return reply.status, {k.lower(): v for k, v in reply.getheaders()}, reply.read()
        finally:
            conn.close()

    def raw(self, data, source="127.0.0.1", then=None, whole=False):
        """What the board answers to bytes sent as they are: the status (0: none) and the
        answer's header (all of the answer when `whole`, to the connection's end)."""
        s = socket.create_connection(("127.0.0.1", self.port), timeout=ANSWER_SECONDS,
                                     source_address=(source, 0))
        try:
            s.sendall(data)
            if then:
                then(s)
            answer = b""
            while whole or b"\r\n\r\n" not in answer:
                got = s.recv(65536)
                if not got:
                    break
                answer += got
            found = re.match(rb"HTTP/1\.[01] (\d{3})", answer)
            return (int(found.group(1)) if found else 0), answer
        except OSError as e:
            return 0, str(e).encode()
        finally:
            s.close()


def connect(port, source):
    return socket.create_connection(("127.0.0.1", port), timeout=ANSWER_SECONDS,
                                    source_address=(source, 0))


def closed(conn):
    """Whether the board has closed (or answered) a connection that should still wait."""
    conn.setblocking(False)
    try:
        return conn.recv(1, socket.MSG_PEEK) is not None
    except BlockingIOError:
        return False
    except OSError:
        return True
    finally:
        conn.setblocking(True)


class Edges(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.board = Board("--allow-origin", "https://play.zirks.example", site=True)

    @classmethod
    def tearDownClass(cls):
        cls.board.finish()

    def join(self, name):
        status, _, body = self.board.request(
            "POST", "/v1/players", json.dumps({"name": name}),
            {"Content-Type": "application/json"})
        self.assertEqual(status, 201, body)
        return json.loads(body)["secret"]

    def test_requests_a_proxy_could_read_otherwise_are_refused(self):
        head = b"POST /v1/players HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        body = b'{"name": "Smuggler"}'
        length = b"Content-Length: %d\r\n" % len(body)
        cases = [
            ("the length twice", head + length + length + b"\r\n" + body, 400),
            ("the length twice in one field",
             head + b"Content-Length: %d, %d\r\n\r\n" % (len(body), len(body)) + body, 400),
            ("a length beside chunks",
             head + length + b"Transfer-Encoding: chunked\r\n\r\n14\r\n" + body + b"\r\n0\r\n\r\n",
             400),
            ("chunks beside a length",
             head + b"Transfer-Encoding: chunked\r\n" + length + b"\r\n14\r\n" + body
             + b"\r\n0\r\n\r\n", 400),
            ("a coding other than chunked",
             head + b"Transfer-Encoding: gzip\r\n\r\n" + body, 400),
            ("a NUL in a header", head + b"X-Note: a\x00b\r\n" + length + b"\r\n" + body, 400),
            ("a control character in a header",
             head + b"X-Note: a\x01b\r\n" + length + b"\r\n" + body, 400),
            ("a header too large", head + b"X-Big: " + b"a" * 20000 + b"\r\n\r\n", 431),
            ("too many header fields",
             head + b"".join(b"X-F%d: 1\r\n" % i for i in range(200)) + b"\r\n", 431),
            ("a body of JSON too large for a player",
             head + b"Content-Length: 100000\r\n\r\n", 413),
        ]
        for what, data, status in cases:
            with self.subTest(what):
                got, answer = self.board.raw(data)
                self.assertEqual(got, status, answer[:300])
                self.assertIn(b"application/json", answer)

    def test_a_declared_body_over_the_limit_is_refused_before_it_is_read(self):
        # The body then comes a byte a second, as long as the board waits for it: a board
        # that reads it before it answers never answers in time.
        def trickle(s):
            s.settimeout(1)
            until = time.monotonic() + 3 * ANSWER_SECONDS
            while time.monotonic() < until:
                try:
                    if s.recv(1, socket.MSG_PEEK):
                        return
                except socket.timeout:
                    pass
                except OSError:
                    return
                try:
                    s.send(b"z")
                except OSError:
                    return
            s.settimeout(ANSWER_SECONDS)

        got, answer = self.board.raw(
            b"POST /v1/games HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Zirks-Token: 1.00\r\n"
            b"Content-Type: application/octet-stream\r\nContent-Length: 2147483648\r\n\r\n",
            then=trickle)
        self.assertEqual(got, 413, answer[:300])

    def test_changes_come_as_json_from_the_boards_own_pages_only(self):
        own = "http://127.0.0.1:%d" % self.board.port
        name = {"name": "Origin%d" % (os.getpid() % 10000)}
        cases = [
            # A form or text/plain needs no permission of the board's to be sent from
            # another site: only JSON is taken.
            ("text/plain from anywhere", {"Content-Type": "text/plain"}, 415),
            ("a form", {"Content-Type": "application/x-www-form-urlencoded"}, 415),
            ("no type", {}, 415),
            ("JSON from another site",
             {"Content-Type": "application/json", "Origin": "https://elsewhere.example"}, 403),
            ("JSON from an opaque origin",
             {"Content-Type": "application/json", "Origin": "null"}, 403),
            ("text/plain from another site",
             {"Content-Type": "text/plain", "Origin": "https://elsewhere.example"}, 403),
        ]
        for what, headers, status in cases:
            with self.subTest(what):
                got, _, body = self.board.request("POST", "/v1/players", json.dumps(name),
                                                  headers)
                self.assertEqual(got, status, body)
                self.assertIn("error", json.loads(body))
        secret = None
        for what, origin in [("its own page", own),
                             ("an allowed origin", "https://play.zirks.example")]:
            with self.subTest(what):
                asked = dict(name, name=name["name"] + what[:2].strip())
                got, _, body = self.board.request(
                    "POST", "/v1/players", json.dumps(asked),
                    {"Content-Type": "application/json; charset=utf-8", "Origin": origin})
                self.assertEqual(got, 201, body)
                secret = json.loads(body)["secret"]
        # A token: JSON or nothing at all; a game: the recording's bytes.
        auth = {"Authorization": "Bearer " + secret}
        got, _, body = self.board.request("POST", "/v1/boards/all/tokens", "", auth)
        self.assertEqual(got, 201, body)
        got, _, body = self.board.request("POST", "/v1/boards/all/tokens", '{"level": 1}',
                                          dict(auth, **{"Content-Type": "text/plain"}))
        self.assertEqual(got, 415, body)
        got, _, body = self.board.request(
            "POST", "/v1/games", b"x",
            {"X-Zirks-Token": "1." + "a" * 64, "Content-Type": "application/octet-stream",
             "Origin": "https://elsewhere.example"})
        self.assertEqual(got, 403, body)

    def test_the_site_is_served_under_a_strict_policy(self):
        status, headers, body = self.board.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertEqual(body.decode(), INDEX)
        policy = headers.get("content-security-policy", "")
        directives = {d.split()[0]: d.split()[1:] for d in policy.split("; ") if d}
        self.assertEqual(directives.get("frame-ancestors"), ["'none'"], policy)
        self.assertEqual(directives.get("default-src"), ["'none'"], policy)
        self.assertNotIn("'unsafe-inline'", policy)
        self.assertNotIn("'unsafe-eval'", policy)
        # The page's own inline script and style, and no other, may run.
        script = re.search(r"<script>(.*?)</script>", INDEX, re.S).group(1)
        style = re.search(r"<style>(.*?)</style>", INDEX, re.S).group(1)
        digest = lambda text: "'sha256-%s'" % base64.b64encode(
            hashlib.sha256(text.encode()).digest()).decode()
        self.assertIn(digest(script), directives.get("script-src", []), policy)
        self.assertIn(digest(style), directives.get("style-src", []), policy)
        self.assertIn("'wasm-unsafe-eval'", directives.get("script-src", []), policy)
        self.assertEqual(headers.get("x-frame-options"), "DENY")
        self.assertEqual(headers.get("x-content-type-options"), "nosniff")
        self.assertIn("referrer-policy", headers)
        # An answer of the API is not kept (a board's rows may be, a moment: see the
        # board's own tests), and carries the frame protection as the site does.
        status, headers, _ = self.board.request("GET", "/healthz")
        self.assertEqual(status, 200)
        self.assertEqual(headers.get("cache-control"), "no-store")
        self.assertEqual(headers.get("x-frame-options"), "DENY")
        self.assertIn("frame-ancestors 'none'", headers.get("content-security-policy", ""))

    def test_site_files_come_compressed_with_an_etag_and_are_revalidated(self):
        with open(os.path.join(self.board.site, "zirks.wasm"), "rb") as f:
            program = f.read()
        status, headers, body = self.board.request("GET", "/zirks.wasm",
                                                   headers={"Accept-Encoding": "gzip, br"})
        self.assertEqual(status, 200)
        self.assertEqual(headers.get("content-encoding"), "gzip")
        self.assertEqual(headers.get("content-type"), "application/wasm")
        self.assertLess(len(body), len(program) // 2)
        self.assertEqual(gzip.decompress(body), program)
        self.assertIn("Accept-Encoding", headers.get("vary", ""))
        self.assertEqual(headers.get("cache-control"), "no-cache")
        etag = headers.get("etag", "")
        self.assertRegex(etag, r'^"[^"]+"$')
        status, again, body = self.board.request(
            "GET", "/zirks.wasm", headers={"Accept-Encoding": "gzip", "If-None-Match": etag})
        self.assertEqual(status, 304)
        self.assertEqual(body, b"")
        self.assertEqual(again.get("etag"), etag)
        # Without gzip: the bytes as they are, under an ETag of their own.
        status, plain, body = self.board.request("GET", "/zirks.wasm",
                                                 headers={"Accept-Encoding": "gzip;q=0"})
        self.assertEqual(status, 200)
        self.assertNotIn("content-encoding", plain)
        self.assertEqual(body, program)
        self.assertNotEqual(plain.get("etag"), etag)
        status, _, _ = self.board.request("GET", "/zirks.wasm",
                                          headers={"If-None-Match": plain["etag"]})
        self.assertEqual(status, 304)
        # A changed file is served anew.
        changed = program + b"\x01" * 1000
        with open(os.path.join(self.board.site, "zirks.wasm"), "wb") as f:
            f.write(changed)
        os.utime(os.path.join(self.board.site, "zirks.wasm"),
                 (time.time() + 5, time.time() + 5))
        status, headers, body = self.board.request(
            "GET", "/zirks.wasm", headers={"Accept-Encoding": "gzip", "If-None-Match": etag})
        self.assertEqual(status, 200)
        self.assertEqual(gzip.decompress(body), changed)
        status, headers, _ = self.board.request("GET", "/manifest.webmanifest")
        self.assertEqual(headers.get("content-type"), "application/manifest+json")

    def test_no_path_leaves_the_site(self):
        for path in ["/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
                     "/..%2fsecret.txt", "/.%2e/secret.txt", "/%2e%2e%5csecret.txt",
                     "/index.html%00.png", "/a/../../secret.txt"]:
            with self.subTest(path):
                status, body = self.board.raw(
                    b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                    b"Connection: close\r\n\r\n", whole=True)
                self.assertIn(status, (400, 404), body[:200])
                self.assertNotIn(b"not for the site", body)

    def test_the_access_log_has_a_line_for_each_request_and_no_secret(self):
        secret = self.join("Logged%d" % (os.getpid() % 10000))
        marker = "hush%d" % os.getpid()
        status, headers, body = self.board.request(
            "POST", "/v1/boards/all/tokens", "",
            {"Authorization": "Bearer " + secret, "X-Zirks-Token": marker + "token",
             "X-Forwarded-For": "203.0.113.9"})
        self.assertEqual(status, 201, body)
        request_id = headers.get("x-request-id", "")
        self.assertRegex(request_id, r"^[0-9a-f]{8,}$")
        status, _, _ = self.board.request("GET", "/v1/boards/all?limit=5&key=" + marker)
        self.assertEqual(status, 200)
        until = time.monotonic() + ANSWER_SECONDS
        lines = []
        while time.monotonic() < until:
            lines = [json.loads(l) for l in self.board.log_text().splitlines()
                     if l.startswith("{")]
            if any(l.get("id") == request_id for l in lines) and any(
                    l.get("route") == "/v1/boards/{board}" for l in lines):
                break
            time.sleep(0.05)
        token = next(l for l in lines if l.get("id") == request_id)
        self.assertEqual(set(token), {"time", "id", "method", "route", "path", "status",
                                      "bytes", "ms", "peer"})
        self.assertRegex(token["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        self.assertEqual(token["method"], "POST")
        self.assertEqual(token["route"], "/v1/boards/{board}/tokens")
        self.assertEqual(token["path"], "/v1/boards/all/tokens")
        self.assertEqual(token["status"], 201)
        self.assertGreater(token["bytes"], 0)
        self.assertIsInstance(token["ms"], (int, float))
        # Not behind a proxy: the header is not believed.
        self.assertEqual(token["peer"], "127.0.0.1")
        rows = next(l for l in lines if l.get("route") == "/v1/boards/{board}")
        self.assertEqual(rows["path"], "/v1/boards/all")
        text = self.board.log_text()
        for hidden in [secret, secret.split(".")[1], marker]:
            self.assertNotIn(hidden, text)

    def test_metrics_are_given_to_the_allowed_addresses_only(self):
        self.board.request("GET", "/healthz")
        # An answer is counted once it is all written, which may be just after the client
        # has read it.
        healthz = 'zirks_http_requests_total{route="/healthz",status="200"}'
        until = time.monotonic() + ANSWER_SECONDS
        while True:
            status, headers, body = self.board.request("GET", "/metrics")
            self.assertEqual(status, 200, body)
            text = body.decode()
            samples = {}
            for line in text.splitlines():
                if line.startswith("#") or not line:
                    self.assertRegex(line, r"^(# (HELP|TYPE) \w+ .+)?$")
                    continue
                found = re.match(r'^(\w+)(\{.*\})? (\S+)$', line)
                self.assertIsNotNone(found, line)
                samples[found.group(1) + (found.group(2) or "")] = float(found.group(3))
            if samples.get(healthz, 0) >= 1 or time.monotonic() > until:
                break
            time.sleep(0.02)
        self.assertTrue(headers.get("content-type", "").startswith("text/plain"))
        self.assertGreaterEqual(samples.get(healthz, 0), 1, text)
        self.assertIn('zirks_http_request_duration_seconds_bucket{route="/healthz",'
                      'status="200",le="+Inf"}', samples)
        self.assertGreaterEqual(samples.get("zirks_http_connections_open", 0), 1)
        for name in ['zirks_http_connections_refused_total{reason="address"}',
                     "zirks_http_received_bytes_total", "zirks_http_sent_bytes_total"]:
            self.assertIn(name, samples)
        status, _, body = self.board.request("GET", "/metrics", source="127.0.0.2")
        self.assertEqual(status, 404, body)
        self.assertNotIn(b"zirks_http", body)


class MetricsFrom(unittest.TestCase):
    def test_a_range_lets_its_addresses_read_the_metrics(self):
        # Given, the ranges replace the default (loopback's own 127.0.0.1 among them).
        board = Board("--metrics-from", "127.0.0.2/31", "--access-log", "off")
        try:
            for source, status in [("127.0.0.2", 200), ("127.0.0.3", 200), ("127.0.0.4", 404),
                                   ("127.0.0.1", 404)]:
                with self.subTest(source):
                    got, _, _ = board.request("GET", "/metrics", source=source)
                    self.assertEqual(got, status)
            self.assertNotIn('"route"', board.log_text(), "the access log was off")
        finally:
            board.finish()


def read_by_board(port, client):
    """Whether the board has read everything the client on local port `client` sent it: the
    board's end of that connection holds nothing unread (/proc/net/tcp's rx_queue)."""
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            local, remote = fields[1], fields[2]
            if (local.endswith(":%04X" % port) and remote.endswith(":%04X" % client)):
                return int(fields[4].split(":")[1], 16) == 0
    return False


class SlowStore(unittest.TestCase):
    def test_a_route_waiting_on_the_store_keeps_no_connection_from_being_read(self):
        # One thread for the routes, held by a player's insert that waits for the database,
        # which another process holds locked.
        board = Board("--threads", "1", site=True)
        lock = subprocess.Popen(["sqlite3", os.path.join(board.folder, "board.sqlite")],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        insert = None
        try:
            # The board writes at start (its retention) too: the lock waits for that write
            # to end, and says "locked" only once it holds the file.
            lock.stdin.write(".bail on\n.timeout 60000\nBEGIN EXCLUSIVE;\nSELECT 'locked';\n")
            lock.stdin.flush()
            self.assertEqual(lock.stdout.readline().strip(), "locked")
            body = b'{"name": "Waiting"}'
            insert = connect(board.port, "127.0.0.1")
            insert.sendall(b"POST /v1/players HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           b"Content-Type: application/json\r\nContent-Length: %d\r\n\r\n"
                           % len(body) + body)
            until = time.monotonic() + ANSWER_SECONDS
            while not read_by_board(board.port, insert.getsockname()[1]):
                self.assertLess(time.monotonic(), until, "the board did not read the insert")
                time.sleep(0.01)
            # Asked after, answered before the insert: neither the site, nor a request that
            # cannot be read, waits for the store.
            status, _, page = board.request("GET", "/")
            self.assertEqual(status, 200, page)
            got, answer = board.raw(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    b"X-Bad: a\x00b\r\n\r\n")
            self.assertEqual(got, 400, answer[:200])
            self.assertFalse(closed(insert), "the insert was answered before the lock went")
            lock.stdin.write("ROLLBACK;\n")
            lock.stdin.flush()
            insert.settimeout(3 * ANSWER_SECONDS)
            self.assertRegex(insert.recv(65536), rb"^HTTP/1\.1 201")
        finally:
            if insert:
                insert.close()
            lock.stdin.close()
            lock.wait()
            board.finish()


def raise_file_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def slow_headers(port, source, count):
    conns = []
    for i in range(count):
        s = connect(port, source)
        s.sendall(b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: %d\r\n" % i)
        conns.append(s)
    return conns


def slow_bodies(port, source, count):
    conns = []
    for i in range(count):
        s = connect(port, source)
        s.sendall(b"POST /v1/games HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Zirks-Token: 1.00\r\n"
                  b"Content-Type: application/octet-stream\r\nContent-Length: 1000\r\n\r\nz")
        conns.append(s)
    return conns


def kept_alive(port, source, count):
    """Connections that each had one answer and are kept open, idle."""
    conns = []
    for _ in range(count):
        s = connect(port, source)
        s.sendall(b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        conns.append(s)
    # The answers, all by one deadline: a board that keeps them waiting holds the rest up.
    until = time.monotonic() + ANSWER_SECONDS
    for s in conns:
        s.settimeout(max(0.01, until - time.monotonic()))
        try:
            s.recv(65536)
        except OSError:
            pass
        s.settimeout(ANSWER_SECONDS)
    return conns


class Trickle:
    """One more byte on every connection each second, until stopped."""

    def __init__(self, conns, line):
        self.conns, self.line = list(conns), line
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done.wait(1):
            for c in self.conns:
                try:
                    c.send(self.line)
                except OSError:
                    pass

    def stop(self):
        self.done.set()
        self.thread.join()


def sources(first, count):
    return ["127.0.0.%d" % n for n in range(first, first + count)]


class Hostile(unittest.TestCase):
    def setUp(self):
        raise_file_limit()
        self.conns = []
        self.trickles = []
        self.board = None

    def tearDown(self):
        for t in self.trickles:
            t.stop()
        for c in self.conns:
            c.close()
        if self.board:
            self.board.finish()

    def test_a_new_client_is_answered_while_others_hold_connections(self):
        self.board = Board()
        port = self.board.port
        headers, bodies, idle = [], [], []
        opened = time.monotonic()
        for source in sources(2, 4):
            headers += slow_headers(port, source, 50)
        self.trickles.append(Trickle(headers, b"X-More: 1\r\n"))
        for source in sources(6, 4):
            bodies += slow_bodies(port, source, 50)
        self.trickles.append(Trickle(bodies, b"z"))
        for source in sources(10, 5):
            idle += kept_alive(port, source, 60)
        self.conns = headers + bodies + idle
        status, _, body = self.board.request("GET", "/v1/boards/all?limit=10",
                                             source="127.0.0.50")
        self.assertEqual(status, 200, body)
        # They were held all along, unless this machine took longer than the board's
        # deadline for a whole header (10 s) to open them.
        if time.monotonic() - opened < 8:
            self.assertFalse(any(closed(c) for c in headers + bodies),
                             "slow connections were given up before the new client was answered")

    def test_one_address_has_its_share_of_connections_and_no_more(self):
        self.board = Board("--connections-per-address", "20")
        port = self.board.port
        self.conns = slow_headers(port, "127.0.0.2", 20)
        self.trickles = [Trickle(self.conns, b"X-More: 1\r\n")]
        status, answer = self.board.raw(b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                        source="127.0.0.2")
        self.assertIn(status, (0, 429, 503), answer[:200])
        status, _, body = self.board.request("GET", "/healthz", source="127.0.0.3")
        self.assertEqual(status, 200, body)
        self.assertFalse(any(closed(c) for c in self.conns))

    def test_the_proxys_connections_are_not_counted_against_one_address(self):
        self.board = Board("--connections-per-address", "5", "--behind-proxy", "127.0.0.2")
        self.conns = slow_headers(self.board.port, "127.0.0.2", 30)
        self.trickles = [Trickle(self.conns, b"X-More: 1\r\n")]
        status, _, body = self.board.request("GET", "/healthz", source="127.0.0.2")
        self.assertEqual(status, 200, body)
        self.assertFalse(any(closed(c) for c in self.conns))

    def test_idle_connections_give_way_to_new_ones(self):
        self.board = Board("--max-connections", "64", "--connections-per-address", "1000")
        self.conns = kept_alive(self.board.port, "127.0.0.2", 64)
        for n in range(3):
            status, _, body = self.board.request("GET", "/v1/boards/all", source="127.0.0.3")
            self.assertEqual(status, 200, body)

    def test_a_flood_of_header_lines_leaves_the_memory_bounded(self):
        self.board = Board()
        port = self.board.port
        most = [0.0]
        done = threading.Event()

        def watch():
            while not done.wait(0.05):
                try:
                    most[0] = max(most[0], self.board.rss_mb())
                except OSError:
                    return

        def flood(source):
            try:
                s = connect(port, source)
            except OSError:
                return
            chunk = b"X-Flood: 1\r\n" * 5000
            try:
                s.sendall(b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                for _ in range(200):  # a million lines
                    s.sendall(chunk)
            except OSError:
                pass
            finally:
                s.close()

        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()
        floods = [threading.Thread(target=flood, args=(source,), daemon=True)
                  for source in sources(2, 16)]
        for f in floods:
            f.start()
        for f in floods:
            f.join(120)
        done.set()
        watcher.join()
        self.assertLess(most[0], 256, "the board grew to %.0f MB under the flood" % most[0])
        status, _, _ = self.board.request("GET", "/healthz", source="127.0.0.40")
        self.assertEqual(status, 200)

    def test_it_stops_promptly_with_slow_clients_connected(self):
        self.board = Board()
        port = self.board.port
        self.conns = slow_headers(port, "127.0.0.2", 10) + slow_bodies(port, "127.0.0.3", 10)
        self.trickles = [Trickle(self.conns[:10], b"X-More: 1\r\n"),
                         Trickle(self.conns[10:], b"z")]
        status, _, _ = self.board.request("GET", "/healthz", source="127.0.0.4")
        self.assertEqual(status, 200)
        # With the slow clients still connected and trickling.
        self.board.finish()
        self.board = None


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[2] not in ("edges", "hostile"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    BOARD = sys.argv[1]
    which = sys.argv[2]
    loader = unittest.TestLoader()
    suite = unittest.TestSuite()
    for case in ([Edges, MetricsFrom, SlowStore] if which == "edges" else [Hostile]):
        suite.addTests(loader.loadTestsFromTestCase(case))
    if len(sys.argv) > 3:
        suite = unittest.TestSuite(t for t in suite if any(k in t.id() for k in sys.argv[3:]))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
