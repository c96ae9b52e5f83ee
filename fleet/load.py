#!/usr/bin/python3
"""Loads the JSON lines of veldrask-host collections into the fleet database.

Reads standard input or the files named, lines of any number of machines in any mix, snapshot
and differential collections of format 2 and the collections of format 1. A collection is taken
when its summary line arrives; the collections are applied in batches, each in one transaction
(each collection in it whole or not at all), and a collection that is already in the database
(the same machine and time) is left as it is. The database is the one that libpq's environment
(PGHOST, PGPORT, PGUSER, PGDATABASE, PGPASSWORD, PGPASSFILE) or --dsn names.

Exit code: 0 when every collection read was loaded or was there already, 1 when a line or a
collection could not be loaded (each said in one line on standard error), 2 for a bad command
line, a file that cannot be read, or a database that cannot be reached or has no fleet schema.
"""

import argparse
import json
import os
import re
import queue
import select
import stat
import sys
import threading

try:
    import psycopg2
except ImportError:
    print("load: needs psycopg2 for %s (Debian's python3-psycopg2 is for /usr/bin/python3: run fleet/load.py"
          " as it is)" % sys.executable, file=sys.stderr)
    sys.exit(2)

from fleetcollection import Collection
from fleetdictionary import Dictionary, first_line
from fleetlines import LineError, parse_line, parse_time
from fleetstore import DatabaseLost, StageRefused, Store

SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "schema.sql")
# Serializes the creation of the schema by loaders started together.
SCHEMA_LOCK = 0x56454C44

# A batch ends at this many collections or staged rows, at a second collection of a machine in
# it, at the end of the input, and when the input pauses.
BATCH_COLLECTIONS = 1000
BATCH_ROWS = 500_000
PAUSE_SECONDS = 1.0
# Collections whose summary has not come yet, at most (the oldest is refused past it).
WAITING_COLLECTIONS = 20_000
WAITING_BYTES = 512 * 2**20
READ_BYTES = 2**20
# The collections completed that a second summary line is recognised for, at most.
DONE_LIMIT = 1_000_000

# PostgreSQL texts cannot hold U+0000: the escape is replaced before a line is parsed, where an
# even number of backslashes before it shows that it is an escape and not escaped text.
NUL_ESCAPE = re.compile(r"(?<!\\)((?:\\\\)*)\\u0000")
# The start of a line that is too long to read: whose collection it is.
_HEAD_FIELD = r'"%s":\s*("(?:[^"\\]|\\.)*"|null)'


class LineReader:
    """The lines of a file descriptor, each at most limit bytes; a longer one is skipped and
    given as its length. Before it waits for more input it calls on_pause."""

    def __init__(self, fd, limit, on_pause):
        self.fd = fd
        self.limit = limit
        self.on_pause = on_pause
        self.pipe = not stat.S_ISREG(os.fstat(fd).st_mode)

    def _read(self):
        if self.pipe and self.on_pause is not None:
            ready, _, _ = select.select([self.fd], [], [], PAUSE_SECONDS)
            if not ready:
                self.on_pause()
        return os.read(self.fd, READ_BYTES)

    def __iter__(self):
        buffer = bytearray()
        skipping = None  # (head, length) of a line too long
        while True:
            chunk = self._read()
            if not chunk:
                break
            if skipping is not None:
                end = chunk.find(b"\n")
                if end < 0:
                    skipping[1] += len(chunk)
                    continue
                skipping[1] += end
                yield None, skipping
                skipping = None
                chunk = chunk[end + 1:]
            buffer += chunk
            start = 0
            while True:
                end = buffer.find(b"\n", start)
                if end < 0:
                    break
                if end - start > self.limit:
                    yield None, [bytes(buffer[start:start + 65536]), end - start]
                else:
                    yield bytes(buffer[start:end]), None
                start = end + 1
            del buffer[:start]
            if len(buffer) > self.limit:
                skipping = [bytes(buffer[:65536]), len(buffer)]
                buffer = bytearray()
        if skipping is not None:
            yield None, skipping
        elif buffer:
            if len(buffer) > self.limit:
                yield None, [bytes(buffer[:65536]), len(buffer)]
            else:
                yield bytes(buffer), None


def head_identity(head):
    """The machine, machineId and collectedAt at the start of a line, or None."""
    fields = {}
    text = head.decode("utf-8", errors="replace")
    for name in ("machine", "machineId", "collectedAt", "formatVersion"):
        match = re.search(_HEAD_FIELD % name if name != "formatVersion" else r'"formatVersion":\s*(\d+)', text)
        if match:
            fields[name] = json.loads(match.group(1))
    if not isinstance(fields.get("machine"), str) or not isinstance(fields.get("collectedAt"), str):
        return None
    machine_id = fields.get("machineId") if fields.get("formatVersion") == 2 else None
    line = {"type": "line", "machine": fields["machine"], "collectedAt": fields["collectedAt"],
            "machineId": machine_id if isinstance(machine_id, str) else None}
    return line


class Loader:
    def __init__(self, store, dictionary, max_line):
        self.store = store
        self.dictionary = dictionary
        self.max_line = max_line
        self.waiting = {}     # (identity, at) -> Collection, in the order they began
        self.waiting_bytes = 0
        self.batch = []       # [(coll, Collection)]
        self.batch_machines = set()
        self.batch_rows = 0
        self.done = set()     # (identity, at) of the collections completed in this run
        self.coll = 0
        self.loaded = self.present = self.failed = self.bad_lines = self.values = 0
        self.refused = 0  # counted by the writer, as loaded, present and values are
        self.said = threading.Lock()  # one line at a time on standard error, from either thread
        self.writer = Writer(self)
        self.writer.start()

    def problem(self, text):
        with self.said:
            sys.stderr.write("load: " + text + "\n")
            sys.stderr.flush()

    def read(self, name, fd):
        for number, (data, too_long) in enumerate(LineReader(fd, self.max_line, self.pause), 1):
            where = "%s:%d" % (name, number)
            if too_long is not None:
                self.line_too_long(where, *too_long)
                continue
            self.line(where, data)

    def pause(self):
        if self.batch:
            self.flush()

    def line_too_long(self, where, head, length):
        self.bad_lines += 1
        text = "%s: a line of %d bytes, longer than the loader's limit of %d" % (where, length, self.max_line)
        line = head_identity(head)
        if line is None:
            self.problem(text)
            return
        try:
            at = parse_time(line["collectedAt"], "collectedAt")
        except LineError:
            self.problem(text)
            return
        identity = ("id", line["machineId"]) if line["machineId"] else ("name", line["machine"])
        collection = self._collection(identity, at, line["machine"])
        collection.refuse("a line of %d bytes, longer than the loader's limit of %d (%s)" % (length, self.max_line,
                                                                                             where))

    def line(self, where, data):
        try:
            raw = data.decode("utf-8")
        except UnicodeDecodeError as error:
            self.bad_lines += 1
            self.problem("%s: not UTF-8 (byte %d)" % (where, error.start + 1))
            return
        if not raw.strip():
            return
        text = NUL_ESCAPE.sub(r"\1\\ufffd", raw) if "\\u0000" in raw else raw
        try:
            line = parse_line(text)
        except LineError as error:
            self.bad_lines += 1
            self.problem("%s: %s" % (where, error))
            return
        key = (line["identity"], line["at"])
        if line["type"] == "summary" and key in self.done and key not in self.waiting:
            self.bad_lines += 1
            self.problem("%s: %s at %s: a second summary line of the collection, which is taken once"
                         % (where, line["machine"], line["collectedAt"]))
            return
        collection = self._collection(line["identity"], line["at"], line["machine"])
        if text != raw and not collection.said_nul:
            collection.said_nul = True
            self.problem("%s at %s: texts held U+0000, which the database cannot hold: stored as U+FFFD"
                         % (line["machine"], line["collectedAt"]))
        before = collection.size
        if collection.add(line, text):
            del self.waiting[key]
            self.waiting_bytes -= collection.size
            if len(self.done) > DONE_LIMIT:
                self.done.clear()
            self.done.add(key)
            self.complete(collection)
        else:
            self.waiting_bytes += collection.size - before
            self.bound_waiting()

    def _collection(self, identity, at, machine):
        key = (identity, at)
        collection = self.waiting.get(key)
        if collection is None:
            collection = self.waiting[key] = Collection(identity, at, machine, self.dictionary)
        return collection

    def bound_waiting(self):
        while len(self.waiting) > WAITING_COLLECTIONS or self.waiting_bytes > WAITING_BYTES:
            key, collection = next(iter(self.waiting.items()))
            del self.waiting[key]
            self.waiting_bytes -= collection.size
            self.failed += 1
            self.problem("%s: not loaded: its summary line did not come before the lines of %d other collections"
                         " (%d MB) that wait for theirs" % (collection.name(), len(self.waiting),
                                                            self.waiting_bytes // 10**6))

    def complete(self, collection):
        reason = collection.finish()
        if reason:
            self.failed += 1
            self.problem("%s: not loaded: %s" % (collection.name(), reason))
            return
        # A machine once in a batch; and one known by its name before it reports a machineId
        # (it becomes that machine) in a batch after.
        if collection.identity in self.batch_machines or ("name", collection.machine) in self.batch_machines:
            self.flush()
        self.coll += 1
        self.batch.append((self.coll, collection))
        self.batch_machines.add(collection.identity)
        self.batch_rows += len(collection.values) + len(collection.changed) + len(collection.removed)
        if len(self.batch) >= BATCH_COLLECTIONS or self.batch_rows >= BATCH_ROWS:
            self.flush()
        self.dictionary.trim()

    def flush(self):
        """Hands the batch to the writer, which applies it while the lines after it are read."""
        batch, self.batch = self.batch, []
        self.batch_machines = set()
        self.batch_rows = 0
        if batch:
            self.writer.put(batch)

    def write(self, batch):
        """Stages and applies a batch (on the writer's thread); a batch whose rows the database
        refuses is written again collection by collection."""
        try:
            self.store.stage(batch)
        except StageRefused as error:
            if len(batch) > 1:
                for one in batch:
                    self.write([one])
                return
            outcomes = {batch[0][0]: ("refused", str(error))}
        else:
            outcomes = self.store.apply(batch)
        for coll, collection in batch:
            outcome, detail = outcomes.get(coll, ("refused", "not applied"))
            if outcome == "loaded":
                self.loaded += 1
                self.values += collection.records
            elif outcome == "present":
                self.present += 1
            else:
                self.refused += 1
                self.problem("%s: not loaded: %s" % (collection.name(), detail))

    def end(self):
        self.flush()
        self.writer.finish()
        for collection in self.waiting.values():
            self.failed += 1
            if collection.refusal:
                self.problem("%s: not loaded: %s" % (collection.name(), collection.refusal))
            else:
                self.problem("%s: not loaded: cut short (no summary line)" % collection.name())
        self.waiting.clear()


class Writer(threading.Thread):
    """Applies the batches one after the other in the order they were read, on a thread of its
    own, so that the database works while the next batch is read. At most one batch waits."""

    def __init__(self, loader):
        super().__init__(daemon=True)
        self.loader = loader
        self.batches = queue.Queue(maxsize=1)
        self.error = None

    def run(self):
        while True:
            batch = self.batches.get()
            if batch is None:
                return
            if self.error is None:
                try:
                    self.loader.write(batch)
                except BaseException as error:  # given to the reader's thread, which ends the loader
                    self.error = error

    def check(self):
        if self.error is not None:
            raise self.error

    def put(self, batch):
        self.check()
        self.batches.put(batch)

    def finish(self):
        self.batches.put(None)
        self.join()
        self.check()


def create_schema(connection):
    with open(SCHEMA, encoding="utf-8") as file:
        text = file.read()
    with connection.cursor() as cursor:
        cursor.execute("BEGIN")
        cursor.execute("SELECT pg_advisory_xact_lock(%s)", (SCHEMA_LOCK,))
        cursor.execute(text)
        cursor.execute("COMMIT")


def schema_problem(connection):
    """Why the database cannot take the lines, or None."""
    with connection.cursor() as cursor:
        cursor.execute("SELECT to_regclass('machines'), to_regclass('state'), to_regclass('changes'),"
                       " to_regclass('windows_builds') IS NOT NULL AND to_regclass('drives') IS NOT NULL"
                       " AND to_regclass('entry_failures') IS NOT NULL")
        machines, state, changes, answers = cursor.fetchone()
    if machines is None:
        return "the database has no fleet schema: run load.py --create-schema once"
    if state is None or changes is None:
        return ("the database holds the fleet schema of whole collections, which this loader does not read: load"
                " into a new database")
    with connection.cursor() as cursor:
        cursor.execute("SELECT count(*) FROM pg_attribute WHERE NOT attisdropped AND attnum > 0 AND"
                       " (attrelid, attname) IN (('collections'::regclass, 'entries_unchanged'),"
                       " ('state'::regclass, 'number'))")
        if cursor.fetchone()[0] < 2 or not answers:
            return ("the database holds an older fleet schema, which this loader does not read: load into a new"
                    " database")
    return None


def main(argv):
    parser = argparse.ArgumentParser(prog="load.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="*", default=["-"], metavar="FILE",
                        help="files of JSON lines ('-' or none: standard input)")
    parser.add_argument("--dsn", default="", help="libpq connection string (default: libpq's environment)")
    parser.add_argument("--create-schema", action="store_true", help="create the tables first (fleet/schema.sql)")
    parser.add_argument("--max-line-mb", type=int, default=64, metavar="MB",
                        help="the longest line read, in MiB (default 64); a longer one refuses its collection")
    args = parser.parse_args(argv)
    if args.max_line_mb < 1:
        parser.error("--max-line-mb must be at least 1")
    inputs = []
    for name in args.files:
        if name == "-":
            inputs.append(("standard input", sys.stdin.fileno()))
            continue
        try:
            inputs.append((name, os.open(name, os.O_RDONLY)))
        except OSError as error:
            print("load: cannot read %s: %s" % (name, error.strerror), file=sys.stderr)
            return 2
    try:
        connection = psycopg2.connect(args.dsn)
        names = psycopg2.connect(args.dsn)
    except psycopg2.Error as error:
        print("load: cannot reach the database: %s" % first_line(error), file=sys.stderr)
        return 2
    try:
        connection.autocommit = True
        names.autocommit = True
        if args.create_schema:
            create_schema(connection)
        problem = schema_problem(connection)
        if problem:
            print("load: " + problem, file=sys.stderr)
            return 2
        loader = Loader(Store(connection), Dictionary(names), args.max_line_mb * 2**20)
        for name, fd in inputs:
            try:
                loader.read(name, fd)
            except OSError as error:
                loader.failed += 1
                loader.problem("cannot read %s: %s" % (name, error.strerror))
        loader.end()
    except (DatabaseLost, psycopg2.OperationalError, psycopg2.InterfaceError) as error:
        print("load: lost the database: %s" % first_line(error), file=sys.stderr)
        return 2
    finally:
        connection.close()
        names.close()
    failed = loader.failed + loader.refused
    print("load: %d collection(s) loaded (%d records), %d there already, %d not loaded, %d bad line(s)"
          % (loader.loaded, loader.values, loader.present, failed, loader.bad_lines))
    return 1 if failed or loader.bad_lines else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
