#!/usr/bin/env python3
"""Nothing lost when the process or its database server dies mid-stream.

Streams a few thousand MLLP messages (care-programme admissions and updates
of the demo site, each with a control id of its own) over one connection to
the real `ovhl7 --service`, a few messages in flight at a time, while faults
strike at random instants:

  sqlite      the interface is killed with SIGKILL; it is started again;
  postgresql  a PostgreSQL server of the test's own is stopped
              (pg_ctl stop -m immediate) and started again; the interface
              must then end with exit status 1 (never acknowledge), and is
              started again.

After every fault the sender connects again and resends, in order, every
message not yet answered "AA". At the end the database must show:

  - every control id exactly one HL7_MessageLog row, processed, with an
    outcome; no row without one;
  - the programme records exactly those the logged messages made: an
    admission row for every logged admission and none for another chart,
    its encounter that of the last logged message of its chart;
  - the import rows only of a logged message.

Exit status 0 when all holds, 1 when not, 77 (skip) when the scenario cannot
run here (no PostgreSQL server programs). Random with a seed printed, so a
failing run can be repeated with --seed.
"""

import argparse
import collections
import glob
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
SB, EB = b"\x0b", b"\x1c\r"

# Demo-site institutions whose programmes keep stays by stored procedures:
# continuing care, rehabilitation, mental health (without the acute copy).
INSTITUTIONS = [("GENLTC", "CC_Admission"), ("GENREHAB", "RH_Assessment"),
                ("NORTHMH", "MH_Admission")]
# Updates (A08) change the encounter of continuing-care and mental-health
# stays.
UPDATABLE = {"GENLTC", "NORTHMH"}


class Failure(Exception):
    pass


# --- messages --------------------------------------------------------------

Message = collections.namedtuple("Message", "control event chart institution encounter text")


def make_message(control, event, chart, institution, encounter):
    segments = [
        "MSH|^~\\&|REG|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^%s|%s|P|2.3" % (event, control),
        "EVN|%s|20261212093000" % event,
        "PID|1||%s^^^GENHOSP^MR||FAULT^TEST||19700101|F" % chart,
        "PV1|1|I|W1^101^A^%s" % institution + "|" * 16 + encounter + "|" * 25 + "202612010900",
    ]
    return Message(control, event, chart, institution, encounter,
                   "\r".join(segments).encode() + b"\r")


def message_stream(count, rng):
    """Admissions of new charts, and now and then an update of an admitted
    chart (its encounter changes)."""
    out, updatable = [], []
    for i in range(count):
        control = "FI%06d" % i
        if updatable and i % 4 == 3:
            chart, institution = rng.choice(updatable)
            out.append(make_message(control, "A08", chart, institution, "U%06d" % i))
        else:
            institution = INSTITUTIONS[i % len(INSTITUTIONS)][0]
            chart = "C%06d" % i
            out.append(make_message(control, "A01", chart, institution, "E%06d" % i))
            if institution in UPDATABLE:
                updatable.append((chart, institution))
    return out


# --- the interface ----------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Service:
    """ovhl7 --service in a program folder; started again after each end."""

    def __init__(self, program, home, port):
        self.program, self.home, self.port = program, home, port
        self.lock = threading.Lock()
        self.process = None
        self.starts = 0

    def start(self, timeout=20, give_up_on=None):
        """Starts the program and waits until it listens; False when it ended
        first, or printed give_up_on (then it is ended)."""
        out_path = os.path.join(self.home, "service-%d.out" % self.starts)
        self.starts += 1
        with open(out_path, "wb") as out:
            process = subprocess.Popen([self.program, "--service", "--home", self.home],
                                       stdout=out, stderr=subprocess.STDOUT)
        with self.lock:
            self.process = process
        caption = b"Port: %d" % self.port
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(out_path, "rb") as f:
                printed = f.read()
            if caption in printed:
                return True
            if give_up_on and give_up_on in printed:
                process.terminate()
                process.wait()
                return False
            if process.poll() is not None:
                return False  # ended before listening (killed, or no database)
            time.sleep(0.01)
        raise Failure("ovhl7 does not listen after %d s: %s" % (timeout, self.output_tail()))

    def kill(self):
        """SIGKILL when running; whether it was."""
        with self.lock:
            if self.process is None or self.process.poll() is not None:
                return False
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
            return True

    def wait(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def terminate(self):
        if self.process is None or self.process.poll() is not None:
            return self.process.returncode if self.process else None
        self.process.terminate()
        return self.wait(30)

    def output_tail(self, size=2000):
        path = os.path.join(self.home, "service-%d.out" % (self.starts - 1))
        with open(path, "rb") as f:
            return f.read()[-size:].decode("utf-8", "replace")


def parse_ack(frame):
    """(code, control id) of an acknowledgement."""
    for segment in frame.split(b"\r"):
        if segment.startswith(b"MSA"):
            fields = segment.split(segment[3:4])
            return (fields[1].decode("latin-1") if len(fields) > 1 else "",
                    fields[2].decode("latin-1") if len(fields) > 2 else "")
    return "", ""


def stream(messages, service, on_lost, window, time_limit):
    """Sends every message until each is answered "AA", `window` in flight,
    resending what was not answered after each loss of the connection.
    on_lost() starts the interface again. Returns the number of resends."""
    waiting = collections.deque(range(len(messages)))  # not yet acknowledged
    resent = 0
    sent = set()
    deadline = time.monotonic() + time_limit
    while waiting:
        if time.monotonic() > deadline:
            raise Failure("not done in %d s: %d messages unacknowledged" %
                          (time_limit, len(waiting)))
        try:
            sock = socket.create_connection(("127.0.0.1", service.port), timeout=2)
        except OSError:
            on_lost()
            continue
        sock.settimeout(15)
        buffer = b""
        in_flight = 0  # the first in_flight of `waiting` are sent
        try:
            while waiting:
                while in_flight < min(window, len(waiting)):
                    index = waiting[in_flight]
                    if index in sent:
                        resent += 1
                    sent.add(index)
                    sock.sendall(SB + messages[index].text + EB)
                    in_flight += 1
                while EB not in buffer:
                    chunk = sock.recv(65536)
                    if not chunk:
                        raise ConnectionError("closed")
                    buffer += chunk
                end = buffer.index(EB)
                frame, buffer = buffer[:end].lstrip(SB), buffer[end + 2:]
                code, control = parse_ack(frame)
                expected = messages[waiting[0]].control
                if control != expected or code != "AA":
                    raise Failure("answer %s %s where AA %s was due: %r" %
                                  (code, control, expected, frame))
                waiting.popleft()
                in_flight -= 1
        except socket.timeout:
            raise Failure("no answer for 15 s to %s; interface output: %s" %
                          (messages[waiting[0]].control, service.output_tail()))
        except (ConnectionError, OSError):
            sock.close()
            on_lost()
            continue
        sock.close()
    return resent


# --- the checks -------------------------------------------------------------

def control_of(transaction):
    first = transaction.split("\r", 1)[0]
    fields = first.split(first[3:4]) if len(first) > 3 else []
    return fields[9] if len(fields) > 9 else ""


def check(messages, log_rows, programme_rows, import_controls):
    """log_rows: (LogID, ProcessFlag, HL7Transaction prefix) in LogID order;
    programme_rows: (table, chart, encounter); import_controls: control ids
    in the MSH import rows. Returns the list of faults found."""
    faults = []
    by_control = {m.control: m for m in messages}
    seen = collections.Counter()
    last_encounter = {}  # chart: encounter of its last logged message
    for log_id, flag, transaction in log_rows:
        control = control_of(transaction or "")
        seen[control] += 1
        if not flag:
            faults.append("log row %s (%s) has no outcome" % (log_id, control))
        elif flag != "Processed":
            faults.append("log row %s (%s) ended %s" % (log_id, control, flag))
        m = by_control.get(control)
        if m is None:
            faults.append("log row %s names no message sent (%r)" % (log_id, control))
        elif flag == "Processed":
            last_encounter[m.chart] = m.encounter
    for m in messages:
        if seen[m.control] != 1:
            faults.append("%s (acknowledged) has %d log rows" % (m.control, seen[m.control]))

    admitted = {m.chart: m for m in messages if m.event == "A01"}
    rows_of = collections.Counter()
    for table, chart, encounter in programme_rows:
        rows_of[chart] += 1
        m = admitted.get(chart)
        if m is None or chart not in last_encounter:
            faults.append("%s row of chart %s without a logged admission" % (table, chart))
            continue
        if dict(INSTITUTIONS)[m.institution] != table:
            faults.append("chart %s of %s stored in %s" % (chart, m.institution, table))
        if encounter != last_encounter[chart]:
            faults.append("chart %s has encounter %s, its last logged message %s" %
                          (chart, encounter, last_encounter[chart]))
    for chart in admitted:
        if rows_of[chart] != 1:
            faults.append("chart %s (admission logged) has %d programme rows" %
                          (chart, rows_of[chart]))

    for control in import_controls:
        if seen[control] == 0:
            faults.append("import rows of %s, which has no log row" % control)
    if len(set(import_controls)) > 1:
        faults.append("import rows of several messages: %s" % sorted(set(import_controls)))
    return faults


PROGRAMME_QUERY = " union all ".join(
    "select '%s', ChartNumber, EncounterNumber from %s" % (t, t) for _, t in INSTITUTIONS)
LOG_QUERY = ("select LogID, ProcessFlag, substr(HL7Transaction, 1, 200) from HL7_MessageLog "
             "order by LogID")
IMPORT_QUERY = "select Data from hl7_tempimport where upper(segmentid) = 'MSH'"


def report(name, seed, trials, messages, resent, duplicates, elapsed, faults):
    print("%s: seed %d, %d trials (faults injected), %d messages, %d resent, %d answered as "
          "duplicates, %.1f s" % (name, seed, trials, len(messages), resent, duplicates,
                                  elapsed))
    for f in faults[:30]:
        print("  FAULT: " + f)
    if len(faults) > 30:
        print("  ... and %d more" % (len(faults) - 30))
    return not faults


def duplicates_logged(home):
    count = 0
    for path in glob.glob(os.path.join(home, "LogData", "OVHL7_*.LOG")):
        with open(path, "rb") as f:
            count += f.read().count(b"Duplicate: FI")
    return count


def write_ini(home, lines, port):
    with open(os.path.join(home, "OVHL7.INI"), "wb") as f:
        f.write(("[HL7]\r\n" + "".join(l + "\r\n" for l in lines) +
                 "Port=%d\r\n" % port).encode())


def stream_with_faults(service, faults, done, messages, restart, args, unexpected):
    """Streams the messages while `faults` (a thread body that runs until
    `done` is set) strikes, then stops the service. Returns the resent count
    and the seconds taken; a service that does not end cleanly is noted in
    `unexpected`."""
    started = time.monotonic()
    service.start()
    thread = threading.Thread(target=faults, daemon=True)
    thread.start()
    try:
        resent = stream(messages, service, restart, args.window, args.time_limit)
    finally:
        done.set()
        thread.join()
    elapsed = time.monotonic() - started
    code = service.terminate()
    if code != 0:
        unexpected.append("ovhl7 ended with %s after SIGTERM" % code)
    return resent, elapsed


def run_sqlite(args, rng, seed):
    home = tempfile.mkdtemp(prefix="ovhl7-faults-")
    service = None
    try:
        port = free_port()
        write_ini(home, ["Provider=SQLite", "Database1=ORVANE", "Quote=Y"], port)
        service = Service(os.path.join(args.build, "ovhl7"), home, port)
        messages = message_stream(args.messages, rng)
        trials = [0]
        done = threading.Event()
        unexpected = []

        def killer():
            while not done.wait(rng.uniform(args.min_delay, args.max_delay)):
                if service.kill():
                    trials[0] += 1

        def restart():
            code = service.process.poll() if service.process else None
            if service.process is not None and code is None:
                return  # still running: the connection itself failed
            if code is not None and code != -signal.SIGKILL:
                unexpected.append("ovhl7 ended with %s: %s" % (code, service.output_tail()))
            service.start()

        resent, elapsed = stream_with_faults(service, killer, done, messages, restart, args,
                                             unexpected)

        db = sqlite3.connect(os.path.join(home, "ORVANE.sqlite"))
        faults = unexpected + check(messages, db.execute(LOG_QUERY).fetchall(),
                                    db.execute(PROGRAMME_QUERY).fetchall(),
                                    [r[0] for r in db.execute(IMPORT_QUERY)
                                     if str(r[0]).startswith("FI")])
        db.close()
        return report("sqlite (SIGKILL)", seed, trials[0], messages, resent,
                      duplicates_logged(home), elapsed, faults)
    finally:
        if service is not None:
            service.kill()  # still running only when the run failed
        if args.keep:
            print("program folder kept: " + home)
        else:
            shutil.rmtree(home, ignore_errors=True)


# --- PostgreSQL --------------------------------------------------------------

def postgres_bindir():
    dirs = glob.glob("/usr/lib/postgresql/*/bin")
    dirs.sort(key=lambda d: [int(p) for p in d.split("/")[4].split(".") if p.isdigit()])
    for d in reversed(dirs):
        if all(os.access(os.path.join(d, p), os.X_OK) for p in ("initdb", "pg_ctl", "psql")):
            return d
    return None


class PostgresServer:
    """A throw-away PostgreSQL server in a folder of its own."""

    def __init__(self, bindir, folder, port):
        self.bindir, self.folder, self.port = bindir, folder, port
        self.data = os.path.join(folder, "data")
        self.as_postgres = ["runuser", "-u", "postgres", "--"] if os.getuid() == 0 else []
        if os.getuid() == 0:
            shutil.chown(folder, "postgres")

    def run(self, program, *args, check=True):
        cmd = self.as_postgres + [os.path.join(self.bindir, program)] + list(args)
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if check and r.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(cmd), r.stdout.decode(errors="replace")))
        return r

    def init(self):
        self.run("initdb", "-D", self.data, "-A", "trust", "-U", "postgres", "--no-sync")

    def start(self):
        # An immediate stop ends the server's processes, not the machine:
        # what was committed is in the operating system's cache, so the
        # test needs no syncing to disk.
        self.run("pg_ctl", "-D", self.data, "-w", "-t", "30",
                 "-l", os.path.join(self.folder, "server.log"),
                 "-o", "-k %s -p %d -c listen_addresses=127.0.0.1 -c fsync=off" %
                 (self.folder, self.port), "start")

    def stop(self, mode):
        self.run("pg_ctl", "-D", self.data, "-m", mode, "-w", "stop", check=False)

    def psql(self, database, sql):
        r = self.run("psql", "-h", "127.0.0.1", "-p", str(self.port), "-U", "postgres",
                     "-d", database, "-X", "-q", "-A", "-t", "-F", "\x1f", "-R", "\x1e",
                     "-v", "ON_ERROR_STOP=1", "-c", sql)
        text = r.stdout.decode("utf-8", "replace").rstrip("\n")
        return [row.split("\x1f") for row in text.split("\x1e") if row.strip("\n")]


def run_postgresql(args, rng, seed):
    bindir = postgres_bindir()
    if bindir is None:
        print("SKIP: PostgreSQL server programs (initdb, pg_ctl, psql) not found under "
              "/usr/lib/postgresql/*/bin; scripts/install-deps.sh installs them")
        return None
    folder = tempfile.mkdtemp(prefix="ovhl7-faults-pg-")
    home = tempfile.mkdtemp(prefix="ovhl7-faults-")
    server = PostgresServer(bindir, folder, free_port())
    service = None
    try:
        started = time.monotonic()
        server.init()
        server.start()
        server.psql("postgres", 'create role "MYB1104UB0" login superuser')
        server.psql("postgres", 'create database faults owner "MYB1104UB0"')
        port = free_port()
        write_ini(home, ["Provider=PostgreSQL", "SQLServer=127.0.0.1:%d" % server.port,
                         "Database1=faults", "Quote=Y"], port)
        program = os.path.join(args.build, "ovhl7")
        r = subprocess.run([program, "--init-db", "--home", home], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
        if r.returncode != 0:
            raise Failure("ovhl7 --init-db: " + r.stdout.decode(errors="replace"))
        print("postgresql: server and schema ready in %.1f s" % (time.monotonic() - started))

        service = Service(program, home, port)
        messages = message_stream(args.messages_pg, rng)
        trials = [0]
        done = threading.Event()
        unexpected = []
        exits = collections.Counter()

        up = threading.Event()
        up.set()

        def stopper():
            while not done.wait(rng.uniform(args.pg_min_delay, args.pg_max_delay)):
                up.clear()
                server.stop("immediate")
                trials[0] += 1
                time.sleep(rng.uniform(0, 0.3))
                try:
                    server.start()
                except Failure as e:
                    unexpected.append(str(e))
                    return
                up.set()

        def restart():
            if service.process is not None:
                code = service.wait(20)
                if code is None:
                    unexpected.append("ovhl7 still running 20 s after the connection closed")
                    service.kill()
                elif code != 1:
                    unexpected.append("ovhl7 ended with %s: %s" % (code, service.output_tail()))
                elif b"HL7 will terminate." not in service.output_tail(20000).encode():
                    unexpected.append("ovhl7 ended 1 without its stop lines: " +
                                      service.output_tail())
                exits[code] += 1
            # Started while the server is down, the interface would wait a
            # minute before it tries again: start it once the server is up
            # (and again when the server went down meanwhile).
            while True:
                if not up.wait(30):
                    raise Failure("the PostgreSQL server did not come back")
                if service.start(give_up_on=b"Failed to connect database."):
                    return

        resent, elapsed = stream_with_faults(service, stopper, done, messages, restart, args,
                                             unexpected)

        log_rows = [(int(a), b, c) for a, b, c in server.psql("faults", LOG_QUERY)]
        programme_rows = [tuple(r) for r in server.psql("faults", PROGRAMME_QUERY)]
        import_controls = [r[0] for r in server.psql("faults", IMPORT_QUERY)
                           if r[0].startswith("FI")]
        faults = unexpected + check(messages, log_rows, programme_rows, import_controls)
        print("postgresql: interface exits on lost server: %d (status 1)" % exits[1])
        return report("postgresql (server stopped)", seed, trials[0], messages, resent,
                      duplicates_logged(home), elapsed, faults)
    finally:
        if service is not None:
            service.kill()  # still running only when the run failed
        server.stop("fast")
        if args.keep:
            print("kept: %s %s" % (home, folder))
        else:
            shutil.rmtree(home, ignore_errors=True)
            shutil.rmtree(folder, ignore_errors=True)


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(here, "build"),
                    help="build folder holding ovhl7")
    ap.add_argument("--scenario", choices=["sqlite", "postgresql", "both"], default="both")
    ap.add_argument("--seed", type=int, help="random seed (default: from the clock)")
    ap.add_argument("--messages", type=int, default=3000, help="messages, SQLite scenario")
    ap.add_argument("--messages-pg", type=int, default=300,
                    help="messages, PostgreSQL scenario")
    ap.add_argument("--window", type=int, default=4, help="messages in flight")
    ap.add_argument("--min-delay", type=float, default=0.1, help="seconds between faults, min")
    ap.add_argument("--max-delay", type=float, default=1.0, help="seconds between faults, max")
    ap.add_argument("--pg-min-delay", type=float, default=0.2,
                    help="seconds between server stops, min")
    ap.add_argument("--pg-max-delay", type=float, default=1.5,
                    help="seconds between server stops, max")
    ap.add_argument("--time-limit", type=float, default=240,
                    help="seconds a scenario may take before it counts as failed")
    ap.add_argument("--keep", action="store_true", help="keep the program folders")
    args = ap.parse_args()

    seed = args.seed if args.seed is not None else int(time.time() * 1000) % 1_000_000
    print("seed %d (repeat with --seed %d)" % (seed, seed), flush=True)
    results = []
    try:
        if args.scenario in ("sqlite", "both"):
            results.append(run_sqlite(args, random.Random(seed), seed))
        if args.scenario in ("postgresql", "both"):
            results.append(run_postgresql(args, random.Random(seed + 1), seed))
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    if False in results:
        print("FAILED")
        return 1
    if results and all(r is None for r in results):
        return SKIP
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
