#!/usr/bin/env python3
"""A bounded load of real games for a board on loopback, in steps a fault test runs one by
one around the faults it makes:

  prepare URL DIR --games N --sim ZIRKS_SIM
      players, a token for every game, and a short game recorded by zirks-sim on each
      token's clock and level (each game's keys differ, so every recording does);
      DIR/games.json lists them.
  send URL DIR --acks FILE [--connections K] [--until-stored SECONDS]
          [--kill-after N --kill-pid PID]
      sends every game over K keep-alive connections; every acknowledgement (200 or 202)
      is written to FILE, one line "DIGEST GAME STATUS", and made durable before the next
      is counted. A game that gets no acknowledgement (the server was killed, 503) is sent
      again until --until-stored runs out; without it, once. With --kill-after, the
      process PID (the server) is killed with SIGKILL right after the Nth acknowledgement,
      while the other connections still wait for theirs; fails if there were fewer.
  check URL DIR --acks FILE --stored FILE
      every acknowledged game is stored with its own bytes (FILE: what the test read from
      the database), each under the one number every acknowledgement of it gave, and the
      board answers for it.
  verdicts URL DIR --acks FILE --within SECONDS
      waits until every acknowledged game has a verdict; prints how many were counted.

Exit status 0 when the step's promise holds, 1 with the reason on stderr otherwise.
"""

import argparse
import hashlib
import http.client
import json
import os
import signal
import subprocess
import sys
import threading
import time
import urllib.parse


class Board:
    """One keep-alive connection to the board; a dropped one is opened again."""

    def __init__(self, url, timeout=30):
        parts = urllib.parse.urlsplit(url)
        self.host, self.port = parts.hostname, parts.port
        self.prefix = parts.path.rstrip("/")
        self.timeout = timeout
        self.conn = None

    def call(self, method, path, body=None, headers=None):
        if self.conn is None:
            self.conn = http.client.HTTPConnection(self.host, self.port, timeout=self.timeout)
        try:
            self.conn.request(method, self.prefix + path, body=body, headers=headers or {})
            reply = self.conn.getresponse()
            data = reply.read()
        except (OSError, http.client.HTTPException):
            self.conn.close()
            self.conn = None
            raise
        if reply.getheader("Connection", "").lower() == "close":
            self.conn.close()
            self.conn = None
        return reply.status, data, reply

    def json(self, method, path, payload=None, headers=None):
        body = None if payload is None else json.dumps(payload).encode()
        all_headers = {"Content-Type": "application/json"}
        all_headers.update(headers or {})
        status, data, _ = self.call(method, path, body, all_headers)
        try:
            return status, json.loads(data) if data else {}
        except ValueError:
            return status, {"error": data[:200].decode("utf-8", "replace")}


def die(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def keys_of(index):
    """A short game whose keys spell `index` in base 5: at each of five moments, nothing,
    Left, Right, Up or Space; then Esc. At most 0.4 s of play, so that it is never sent
    faster than it was played."""
    names = [None, "Left", "Right", "Up", "Space"]
    lines = []
    for slot in range(5):
        index, digit = divmod(index, 5)
        if names[digit]:
            lines.append("%.2f %s" % (0.05 * (slot + 1), names[digit]))
    lines.append("0.35 Esc")
    return "\n".join(lines) + "\n"


def prepare(args):
    if args.games > 5 ** 5:
        die("at most %d distinct games" % 5 ** 5)
    board = Board(args.url)
    os.makedirs(args.dir, exist_ok=True)
    players = []
    per_player = 50
    for p in range((args.games + per_player - 1) // per_player):
        status, answer = board.json("POST", "/v1/players", {"name": "load %d %d" % (os.getpid(), p)})
        if status != 201:
            die("a new player was answered %d: %s" % (status, answer))
        players.append(answer["secret"])
    games = []
    last_token = time.monotonic()
    for i in range(args.games):
        secret = players[i // per_player]
        status, token = board.json("POST", "/v1/boards/%s/tokens" % args.board,
                                   headers={"Authorization": "Bearer " + secret})
        if status != 201:
            die("a token was answered %d: %s" % (status, token))
        last_token = time.monotonic()
        keys = os.path.join(args.dir, "%04d.keys" % i)
        with open(keys, "w") as f:
            f.write(keys_of(i))
        file = os.path.join(args.dir, "%04d.zrec" % i)
        subprocess.run([args.sim, "--clock", token["clock"], "--level", str(token["level"]),
                        "--keys", keys, "--record", file], check=True,
                       stdout=subprocess.DEVNULL)
        with open(file, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        games.append({"token": token["token"], "secret": secret, "file": file, "digest": digest})
    if len({g["digest"] for g in games}) != len(games):
        die("two prepared games have the same bytes")
    with open(os.path.join(args.dir, "games.json"), "w") as f:
        json.dump(games, f)
    # The last game must not be sent sooner after its token than it takes to play.
    time.sleep(max(0.0, 1.0 - (time.monotonic() - last_token)))
    print("prepared %d games for %d players" % (len(games), len(players)))


def load_games(args):
    with open(os.path.join(args.dir, "games.json")) as f:
        return json.load(f)


def read_acks(path):
    acks = {}
    if not os.path.exists(path):
        return acks
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 3:
                continue  # the line being written when the load was stopped
            acks.setdefault(parts[0], set()).add(int(parts[1]))
    return acks


def is_error(data):
    """Whether a refusal is the board's JSON {"error": …}."""
    try:
        return isinstance(json.loads(data).get("error"), str)
    except (ValueError, AttributeError):
        return False


def send(args):
    games = load_games(args)
    pending = list(range(len(games)))
    lock = threading.Lock()
    acks = open(args.acks, "a")
    deadline = time.monotonic() + (args.until_stored or 0)
    counts = {200: 0, 202: 0, 429: 0, 503: 0, None: 0}
    refusals = []
    latencies = []

    def worker():
        board = Board(args.url)
        while True:
            with lock:
                if not pending:
                    return
                i = pending.pop(0)
            game = games[i]
            with open(game["file"], "rb") as f:
                body = f.read()
            sent = time.monotonic()
            try:
                status, data, _ = board.call("POST", "/v1/games", body, {
                    "Content-Type": "application/octet-stream",
                    "X-Zirks-Token": game["token"],
                    "Authorization": "Bearer " + game["secret"]})
            except (OSError, http.client.HTTPException):
                status, data = None, b""
            with lock:
                if status in (200, 202):
                    latencies.append(time.monotonic() - sent)
                    number = json.loads(data)["game"]
                    acks.write("%s %d %d\n" % (game["digest"], number, status))
                    acks.flush()
                    os.fsync(acks.fileno())
                    counts[status] += 1
                    if args.kill_after and counts[200] + counts[202] == args.kill_after:
                        os.kill(args.kill_pid, signal.SIGKILL)
                        print("killed process %d after %d acknowledgements"
                              % (args.kill_pid, args.kill_after))
                    continue
                if status not in counts or (status is not None and not is_error(data)):
                    refusals.append("%s: %s" % (status, data[:200]))
                    continue
                counts[status] += 1
                if args.until_stored and time.monotonic() < deadline:
                    pending.append(i)
            if args.until_stored:
                time.sleep(0.05)

    started = time.monotonic()
    threads = [threading.Thread(target=worker) for _ in range(args.connections)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    acks.close()
    took = time.monotonic() - started
    print("sent %d games: %d stored (202), %d already stored (200), %d answered 503, "
          "%d answered 429, %d sends not answered"
          % (len(games), counts[202], counts[200], counts[503], counts[429], counts[None]))
    if latencies:
        latencies.sort()
        print("  %.0f acknowledged a second; latency p50 %.1f ms, p99 %.1f ms"
              % (len(latencies) / took, latencies[len(latencies) // 2] * 1000,
                 latencies[min(len(latencies) - 1, len(latencies) * 99 // 100)] * 1000))
    if refusals:
        die("games were refused: " + "; ".join(refusals[:5]))
    if args.until_stored and pending:
        die("%d games were never acknowledged" % len(pending))
    if args.kill_after and counts[200] + counts[202] < args.kill_after:
        die("process %d was not killed: %d acknowledgements, not %d"
            % (args.kill_pid, counts[200] + counts[202], args.kill_after))


def check(args):
    games = {g["digest"]: g for g in load_games(args)}
    acks = read_acks(args.acks)
    # What the store holds, as the test read it from the database: "GAME|DIGEST|BYTES" with
    # the digest and the bytes in hexadecimal.
    stored = {}
    with open(args.stored) as f:
        for line in f:
            number, digest, data = line.strip().split("|")
            if hashlib.sha256(bytes.fromhex(data)).hexdigest() != digest.lower():
                die("the game %s is stored with bytes that are not its own" % number)
            if digest.lower() in stored:
                die("the game %s is stored twice" % digest[:12])
            stored[digest.lower()] = int(number)
    board = Board(args.url)
    for digest, numbers in acks.items():
        if len(numbers) != 1:
            die("the game %s was acknowledged as games %s" % (digest[:12], sorted(numbers)))
        number = next(iter(numbers))
        if digest not in games:
            die("the game %d is not one of the games sent" % number)
        if stored.get(digest) != number:
            die("the acknowledged game %d is not stored" % number)
        status, answer = board.json("GET", "/v1/games/%d" % number)
        if status != 200:
            die("the board does not know the acknowledged game %d: %d %s"
                % (number, status, answer))
    print("%d acknowledged games stored with their bytes, %d games stored"
          % (len(acks), len(stored)))


def verdicts(args):
    acks = read_acks(args.acks)
    board = Board(args.url)
    numbers = sorted(next(iter(n)) for n in acks.values())
    started = time.monotonic()
    deadline = started + args.within
    found = {}
    for number in numbers:
        while True:
            status, answer = board.json("GET", "/v1/games/%d" % number)
            if status == 200 and answer.get("verdict") != "queued":
                found[number] = answer
                break
            if time.monotonic() > deadline:
                die("the game %d has no verdict after %s s: %d %s"
                    % (number, args.within, status, answer))
            time.sleep(0.1)
    counted = sum(1 for a in found.values() if a["verdict"] == "counted")
    print("%d verdicts: %d counted, %d refused, the last %.1f s after this step began"
          % (len(found), counted, len(found) - counted, time.monotonic() - started))
    if args.all_counted and counted != len(found):
        reasons = {a.get("reason") for a in found.values() if a["verdict"] != "counted"}
        die("games were refused: %s" % sorted(reasons)[:5])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("step", choices=["prepare", "send", "check", "verdicts"])
    ap.add_argument("url")
    ap.add_argument("dir")
    ap.add_argument("--games", type=int, default=100)
    ap.add_argument("--board", default="all")
    ap.add_argument("--sim")
    ap.add_argument("--acks")
    ap.add_argument("--stored")
    ap.add_argument("--connections", type=int, default=8)
    ap.add_argument("--until-stored", type=float)
    ap.add_argument("--kill-after", type=int)
    ap.add_argument("--kill-pid", type=int)
    ap.add_argument("--within", type=float, default=60)
    ap.add_argument("--all-counted", action="store_true")
    args = ap.parse_args()
    if (args.kill_after is None) != (args.kill_pid is None):
        ap.error("--kill-after and --kill-pid go together")
    {"prepare": prepare, "send": send, "check": check, "verdicts": verdicts}[args.step](args)


if __name__ == "__main__":
    main()
