#!/usr/bin/env python3
"""Slow clients against a board: COUNT connections to 127.0.0.1:PORT that send a request's
headers one line at a time and never finish them, then one ordinary GET of PATH while every
slow connection is still open and still trickling. Succeeds when the GET is answered 200
before any slow connection is given up: a server whose every thread waits for a slow
client's headers would answer the GET only when those connections end.

Bounded: the slow connections are held for at most --hold seconds and the GET waits at most
--get-timeout seconds; everything runs on loopback. Prints how long the GET took.

Usage: scale_slow_clients.py PORT PATH [--count 200] [--hold 30] [--get-timeout 10]
"""

import argparse
import http.client
import socket
import sys
import threading
import time


def open_slow(port, count):
    conns = []
    for i in range(count):
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.sendall(b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: %d\r\n" % i)
        s.setblocking(False)
        conns.append(s)
    return conns


def closed_by_server(conn):
    """True when the server has closed or answered the connection (it should still wait)."""
    try:
        data = conn.recv(1, socket.MSG_PEEK)
    except BlockingIOError:
        return False
    except OSError:
        return True
    # An end of file, or an answer (such as 408) to a request that was never finished.
    return data is not None


def trickle(conns, stop, lost):
    """One more header line on every connection each half second, until told to stop."""
    n = 0
    while not stop.wait(0.5):
        n += 1
        for c in conns:
            try:
                c.send(b"X-Trickle-%d: 1\r\n" % n)
            except OSError:
                lost.add(c.fileno())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("port", type=int)
    ap.add_argument("path")
    ap.add_argument("--count", type=int, default=200)
    ap.add_argument("--hold", type=float, default=30.0)
    ap.add_argument("--get-timeout", type=float, default=10.0)
    args = ap.parse_args()

    conns = open_slow(args.port, args.count)
    stop = threading.Event()
    lost = set()
    writer = threading.Thread(target=trickle, args=(conns, stop, lost), daemon=True)
    writer.start()
    deadline = time.monotonic() + args.hold
    try:
        # Every slow connection has been accepted and has sent part of a request.
        if any(closed_by_server(c) for c in conns):
            print("a slow connection was closed before the GET", file=sys.stderr)
            return 1

        started = time.monotonic()
        get = http.client.HTTPConnection("127.0.0.1", args.port,
                                         timeout=min(args.get_timeout, deadline - started))
        try:
            get.request("GET", args.path)
            reply = get.getresponse()
            body = reply.read()
        except (OSError, http.client.HTTPException) as e:
            print("the GET of %s was not answered while %d slow connections were open: %s"
                  % (args.path, args.count, e), file=sys.stderr)
            return 1
        took = time.monotonic() - started

        still_open = sum(1 for c in conns if not closed_by_server(c)) - len(lost)
        print("GET %s: %d in %.1f ms with %d of %d slow connections open"
              % (args.path, reply.status, took * 1000, still_open, args.count))
        if reply.status != 200:
            print("the GET was answered %d: %r" % (reply.status, body[:200]), file=sys.stderr)
            return 1
        if still_open != args.count:
            print("the slow connections were given up before the GET was answered",
                  file=sys.stderr)
            return 1
        return 0
    finally:
        stop.set()
        writer.join()
        for c in conns:
            c.close()


if __name__ == "__main__":
    sys.exit(main())
