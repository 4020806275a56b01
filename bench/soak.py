#!/usr/bin/env python3
"""Soak run: many messages of the sample mix through one MLLP connection.

Starts `ovhl7 --service` in a fresh program folder on the embedded SQLite
database and sends the sample messages (tests/data/samples, every message of
every file) round and round over one connection, each with a control id
(MSH-10) of its own, waiting for each acknowledgement (or keeping --window
messages in flight). At the end it checks:

  - every message was answered, with its own control id;
  - the message log (HL7_MessageLog) holds one row with an outcome for every
    acknowledged message, except the messages the interface refuses before
    logging them (a refused header or an unknown event: acknowledged, written
    to the daily log only). Which sample messages those are is read from the
    run itself: a sample must be logged every round or never; anything else is
    a lost message;
  - the resident memory of the service (VmRSS) at the end is within 5 MB of
    the value after the first 10,000 messages.

It prints the rate. Not a test: the default million messages take hours.

    python3 bench/soak.py --build build --count 100000
"""

import argparse
import collections
import glob
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

SB, EB = b"\x0b", b"\x1c\r"
SEGMENT_END = re.compile(rb"\r\n|\r|\n")


def sample_messages(folder):
    """Every message of every sample file, in file order: segments end in CR,
    blank lines dropped, a message begins at each line starting with MSH
    (whatever its separators)."""
    messages = []
    files = sorted(glob.glob(os.path.join(folder, "**", "*.hl7"), recursive=True))
    for path in files:
        with open(path, "rb") as f:
            lines = [l for l in SEGMENT_END.split(f.read()) if l.strip()]
        current = None
        for line in lines:
            if line.startswith(b"MSH") and len(line) > 3:
                if current:
                    messages.append((path, current))
                current = [line]
            elif current is not None:
                current.append(line)
        if current:
            messages.append((path, current))
    return [(os.path.relpath(p, folder), b"\r".join(segments) + b"\r")
            for p, segments in messages]


def with_control_id(message, control_id):
    """The message with MSH-10 set, split by its own field separator."""
    separator = message[3:4]
    header, rest = message.split(b"\r", 1)
    fields = header.split(separator)
    while len(fields) < 10:
        fields.append(b"")
    fields[9] = control_id.encode()
    return separator.join(fields) + b"\r" + rest


def parse_ack(frame):
    """(code, control id) of an acknowledgement, by its own separators."""
    for segment in frame.split(b"\r"):
        if segment.startswith(b"MSA") and len(segment) > 3:
            fields = segment.split(segment[3:4])
            return (fields[1].decode("latin-1") if len(fields) > 1 else "",
                    fields[2].decode("latin-1") if len(fields) > 2 else "")
    return "", ""


def control_of(transaction):
    first = re.split(r"\r\n|\r|\n", transaction, 1)[0]
    fields = first.split(first[3:4]) if len(first) > 3 else []
    return fields[9] if len(fields) > 9 else ""


def resident_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_service(program, home, port):
    """The service, and a connection to it once it listens. Its screen log
    is not kept: for a million messages it would fill the disk (the daily
    log under LogData keeps every message)."""
    service = subprocess.Popen([program, "--service", "--home", home],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and service.poll() is None:
        try:
            return service, socket.create_connection(("127.0.0.1", port))
        except OSError:
            time.sleep(0.05)
    service.kill()
    sys.exit("ovhl7 does not listen on port %d (program folder %s)" % (port, home))


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(
        description="Soak run of ovhl7: N messages of the sample mix over one MLLP connection; "
                    "checks acknowledgements against the message log and the resident memory.")
    ap.add_argument("--build", default=os.path.join(here, "build"), help="folder holding ovhl7")
    ap.add_argument("--count", type=int, default=1_000_000, help="messages to send")
    ap.add_argument("--samples", default=os.path.join(here, "tests", "data", "samples"),
                    help="folder of sample files (*.hl7, searched recursively)")
    ap.add_argument("--window", type=int, default=1,
                    help="messages in flight (1: each waits for its acknowledgement)")
    ap.add_argument("--baseline", type=int, default=10_000,
                    help="messages after which the reference resident memory is read")
    ap.add_argument("--memory-margin-mb", type=float, default=5.0)
    ap.add_argument("--progress", type=int, default=10_000, help="print a line every N")
    ap.add_argument("--home", help="program folder to use and keep (default: a temporary one, "
                                   "removed afterwards)")
    args = ap.parse_args()

    mix = sample_messages(args.samples)
    if not mix:
        sys.exit("no sample messages under " + args.samples)
    home = args.home or tempfile.mkdtemp(prefix="ovhl7-soak-")
    os.makedirs(home, exist_ok=True)
    port = free_port()
    with open(os.path.join(home, "OVHL7.INI"), "wb") as f:
        f.write(b"[HL7]\r\nProvider=SQLite\r\nDatabase1=SOAK\r\nQuote=Y\r\nPort=%d\r\n" % port)
    print("%d sample messages from %d files; program folder %s" %
          (len(mix), len({p for p, _ in mix}), home), flush=True)

    service, sock = start_service(os.path.join(args.build, "ovhl7"), home, port)
    codes = collections.Counter()
    wrong = []  # (sent control id, answered control id)
    baseline = final = None
    sent = answered = 0
    try:
        sock.settimeout(60)
        buffer = b""
        expected = collections.deque()
        started = last = time.monotonic()
        while answered < args.count:
            while sent < args.count and len(expected) < args.window:
                control = "SOAK%07d" % sent
                sock.sendall(SB + with_control_id(mix[sent % len(mix)][1], control) + EB)
                expected.append(control)
                sent += 1
            while EB not in buffer:
                chunk = sock.recv(65536)
                if not chunk:
                    raise SystemExit("the service closed the connection after %d answers "
                                     "(exit status %s)" % (answered, service.poll()))
                buffer += chunk
            end = buffer.index(EB)
            frame, buffer = buffer[:end].lstrip(SB), buffer[end + 2:]
            code, control = parse_ack(frame)
            due = expected.popleft()
            codes[code] += 1
            if control != due:
                wrong.append((due, control))
            answered += 1
            if answered == args.baseline:
                baseline = resident_kb(service.pid)
            if answered % args.progress == 0:
                now = time.monotonic()
                print("%9d answered  %6.0f/s overall  %6.0f/s last %d  %7d kB resident" %
                      (answered, answered / (now - started), args.progress / (now - last),
                       args.progress, resident_kb(service.pid)), flush=True)
                last = now
        elapsed = time.monotonic() - started
        final = resident_kb(service.pid)
        sock.close()
    finally:
        if service.poll() is None:
            service.send_signal(signal.SIGTERM)
            service.wait(timeout=120)

    db = sqlite3.connect(os.path.join(home, "SOAK.sqlite"))
    rows = db.execute("select substr(HL7Transaction, 1, 400), ProcessFlag from HL7_MessageLog")
    logged = collections.Counter()
    flags = collections.Counter()
    without_outcome = 0
    for transaction, flag in rows:
        logged[control_of(transaction or "")] += 1
        flags[flag] += 1
        without_outcome += flag is None
    db.close()

    # Per sample: how many of its copies were logged.
    per_sample = collections.defaultdict(lambda: [0, 0])  # index: [sent, logged]
    twice = 0
    for n in range(sent):
        counts = per_sample[n % len(mix)]
        counts[0] += 1
        k = logged.get("SOAK%07d" % n, 0)
        counts[1] += k > 0
        twice += k > 1
    never = [i for i, (s, l) in per_sample.items() if l == 0]
    partly = [i for i, (s, l) in per_sample.items() if 0 < l < s]
    not_logged_by_rule = sum(per_sample[i][0] for i in never)
    lost = sum(s - l for i, (s, l) in per_sample.items() if 0 < l < s)

    acks = sum(codes.values())
    log_rows = sum(logged.values())
    print()
    print("messages sent            %d" % sent)
    print("acknowledgements         %d (%s)" %
          (acks, ", ".join("%s %d" % (c or "?", n) for c, n in sorted(codes.items()))))
    print("  with a wrong control id %d" % len(wrong))
    print("message-log rows         %d (%s)" %
          (log_rows, ", ".join("%s %d" % (f, n) for f, n in sorted(flags.items(), key=str))))
    print("  rows without outcome   %d" % without_outcome)
    print("  control ids logged twice %d" % twice)
    print("not logged by rule       %d (%d of %d samples are refused before the log: %s)" %
          (not_logged_by_rule, len(never), len(mix), ", ".join(mix[i][0] for i in never)))
    print("acknowledged, not logged %d (samples logged only some rounds: %s)" %
          (lost, ", ".join(mix[i][0] for i in partly) or "none"))
    print("rate                     %.0f messages/s (%.0f s)" % (sent / elapsed, elapsed))
    ok = (acks == sent and not wrong and codes.get("AA", 0) == acks and without_outcome == 0 and
          twice == 0 and lost == 0 and log_rows + not_logged_by_rule == acks)
    if baseline is not None:
        grown = (final - baseline) / 1024
        print("resident memory          %d kB after %d, %d kB at the end (%+.1f MB)" %
              (baseline, args.baseline, final, grown))
        ok = ok and abs(grown) <= args.memory_margin_mb
    else:
        print("resident memory          %d kB at the end (fewer than %d messages: no baseline)" %
              (final, args.baseline))
    for due, got in wrong[:10]:
        print("  sent %s, answered %r" % (due, got))
    print("OK" if ok else "FAILED")
    if not args.home and ok:
        shutil.rmtree(home, ignore_errors=True)
    elif not args.home:
        print("program folder kept: " + home)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
