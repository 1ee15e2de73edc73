#!/usr/bin/env python3
"""The score board under hostile traffic, on loopback: how long a new client's read of the
board takes (a new connection each time, GET /v1/boards/all?limit=10), first alone, then
while other addresses hold IDLE kept-alive connections, SLOW connections trickling their
headers and BODIES connections trickling their bodies, each closed one opened again at
once as an attacker would; then the board's memory while 16 connections each send a
million header lines.

Bounded: the hostile phase lasts --seconds, the flood a million lines a connection; every
connection is to 127.0.0.1, from addresses of 127.0.0.0/8. Raises its own descriptor limit.

Usage: hostile_load.py ZIRKS-BOARD [--idle 5000] [--slow 1000] [--bodies 500] [--seconds 20]
"""

import argparse
import ctypes
import os
import re
import resource
import selectors
import signal
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p * len(values)))] if values else float("nan")


def start_board(board, folder):
    args = [board, "serve", "--create", "--hold-top", "0", "--listen", "127.0.0.1:0", "--db",
            os.path.join(folder, "board.sqlite"), "--workers", "0", "--access-log", "off",
            "--address-rate", "1e9", "--player-rate", "1e9"]
    # The board goes with this tool, however it ends (PR_SET_PDEATHSIG).
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               preexec_fn=lambda: ctypes.CDLL(None).prctl(1, signal.SIGKILL))
    line = process.stdout.readline().decode()
    found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
    if not found:
        process.kill()
        sys.exit("zirks-board did not start: %r" % line)
    return process, int(found.group(1))


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def read_once(port, source):
    """Milliseconds for one GET on a new connection, or None when it failed."""
    started = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=30,
                                      source_address=(source, 0)) as s:
            s.sendall(b"GET /v1/boards/all?limit=10 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      b"Connection: close\r\n\r\n")
            answer = b""
            while True:
                got = s.recv(65536)
                if not got:
                    break
                answer += got
        if not answer.startswith(b"HTTP/1.1 200"):
            return None
    except OSError:
        return None
    return (time.monotonic() - started) * 1000


def reads(port, seconds, source):
    times, failed = [], 0
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        took = read_once(port, source)
        if took is None:
            failed += 1
        else:
            times.append(took)
        time.sleep(0.02)
    return times, failed


class Hostile:
    """Keeps COUNT connections of each kind open from their addresses: each one the board
    closes is opened again."""

    Kinds = {
        "idle": b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "slow": b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n",
        "body": b"POST /v1/games HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Zirks-Token: 1.00\r\n"
                b"Content-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n",
    }
    Trickle = {"idle": None, "slow": b"X-More: 1\r\n", "body": b"z"}

    def __init__(self, port, counts, first_address):
        self.port = port
        self.selector = selectors.DefaultSelector()
        self.reopened = 0
        self.stop = threading.Event()
        self.slots = []
        address = first_address
        for kind, count in counts.items():
            # 50 connections an address, under the board's share for one address.
            for i in range(count):
                if i % 50 == 0:
                    address += 1
                self.slots.append([kind, "127.0.%d.%d" % (address // 250, 1 + address % 250),
                                   None])
        for slot in self.slots:
            self.open(slot)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def open(self, slot):
        kind, source, _ = slot
        try:
            s = socket.create_connection(("127.0.0.1", self.port), timeout=10,
                                         source_address=(source, 0))
            s.sendall(self.Kinds[kind])
            s.setblocking(False)
        except OSError:
            slot[2] = None
            return
        slot[2] = s
        self.selector.register(s, selectors.EVENT_READ, slot)

    def run(self):
        last = time.monotonic()
        while not self.stop.is_set():
            for key, _ in self.selector.select(0.2):
                slot = key.data
                try:
                    data = slot[2].recv(65536)
                except BlockingIOError:
                    continue
                except OSError:
                    data = b""
                if data:
                    continue  # an answer; an idle connection stays open, kept alive
                self.selector.unregister(slot[2])
                slot[2].close()
                self.reopened += 1
                self.open(slot)
            if time.monotonic() - last >= 1:
                last = time.monotonic()
                for slot in self.slots:
                    line = self.Trickle[slot[0]]
                    if line and slot[2]:
                        try:
                            slot[2].send(line)
                        except OSError:
                            pass
            for slot in self.slots:
                if slot[2] is None and not self.stop.is_set():
                    self.open(slot)

    def close(self):
        self.stop.set()
        self.thread.join()
        for slot in self.slots:
            if slot[2]:
                slot[2].close()


def flood(port, source):
    chunk = b"X-Flood: 1\r\n" * 5000
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=30,
                                      source_address=(source, 0)) as s:
            s.sendall(b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            for _ in range(200):
                s.sendall(chunk)
    except OSError:
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("board")
    ap.add_argument("--idle", type=int, default=5000)
    ap.add_argument("--slow", type=int, default=1000)
    ap.add_argument("--bodies", type=int, default=500)
    ap.add_argument("--seconds", type=float, default=20)
    args = ap.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    folder = tempfile.mkdtemp(prefix="zirks-hostile-")
    process, port = start_board(args.board, folder)
    try:
        calm, failed = reads(port, 5, "127.0.0.2")
        print("a new client's board read, alone: %d reads, p50 %.2f ms, p99 %.2f ms, "
              "max %.2f ms, %d failed" % (len(calm), percentile(calm, 0.5),
                                          percentile(calm, 0.99), max(calm), failed))
        started = time.monotonic()
        hostile = Hostile(port, {"idle": args.idle, "slow": args.slow, "body": args.bodies}, 10)
        print("%d idle kept-alive, %d slow-header and %d slow-body connections opened in "
              "%.1f s" % (args.idle, args.slow, args.bodies, time.monotonic() - started))
        held, failed = reads(port, args.seconds, "127.0.0.3")
        rss = rss_mb(process.pid)
        hostile.close()
        print("a new client's board read, while held for %.0f s: %d reads, p50 %.2f ms, "
              "p99 %.2f ms, max %s ms, %d failed; %d hostile connections opened again after "
              "the board closed them; the board's memory %.0f MB"
              % (args.seconds, len(held), percentile(held, 0.5), percentile(held, 0.99),
                 "%.2f" % max(held) if held else "-", failed, hostile.reopened, rss))

        before = rss_mb(process.pid)
        most = [before]
        done = threading.Event()

        def watch():
            while not done.wait(0.02):
                most[0] = max(most[0], rss_mb(process.pid))

        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()
        started = time.monotonic()
        floods = [threading.Thread(target=flood, args=(port, "127.0.1.%d" % i))
                  for i in range(1, 17)]
        for f in floods:
            f.start()
        for f in floods:
            f.join(300)
        took = time.monotonic() - started
        done.set()
        watcher.join()
        print("16 connections of a million header lines each: the board's memory %.0f MB "
              "before, at most %.0f MB during (%.1f s), %.0f MB after"
              % (before, most[0], took, rss_mb(process.pid)))
    finally:
        process.terminate()
        try:
            process.wait(30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
