#!/usr/bin/python3
"""The fleet benchmark: how fast load.py loads a simulated fleet into PostgreSQL against COPY of
the same rows, how long the example queries take on the current state at 10,000 and 100,000
machines, how much the database grows with differential rounds of an unchanged fleet, and how
many changes a differential round of 100,000 machines loads per second. Each figure is printed
as `NAME: VALUE (target T) met|missed`.

Every size gets a server of its own (fleet/throwaway_postgres.py, with fsync and synchronous
commits as a real server has them) in a temporary folder that is removed at the end; the
queries run after VACUUM ANALYZE, median of five runs after a warm-up run. Not a test: its
figures depend on the machine. It takes about a quarter of an hour and 15 GB of disk.

    ./scripts/run.sh collect --format jsonl --quiet --output build/collection.jsonl
    fleet/bench.py build/collection.jsonl
"""

import argparse
import io
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import psycopg2

import load
import simulate
from fleetcollection import copy_escaped, number_field
from throwaway_postgres import ThrowawayPostgres

FLEET = os.path.dirname(os.path.abspath(__file__))
QUERIES = ("windows_builds", "low_free_disk", "failing_entries")
SMALL, LARGE = 10_000, 100_000
ROUNDS = 10
LOADERS = 4  # loaders at once for the large fleet, as four sites' shippers
RUNS = 5
SECONDS = 3600
SEED = 20


def line(name, value, target, met, unit=""):
    print("%s: %s%s (target %s) %s" % (name, value, unit, target, "met" if met else "missed"), flush=True)


def note(text):
    print("  " + text, flush=True)


class Server:
    def __init__(self, settings):
        self.server = ThrowawayPostgres(durable=True, settings=settings, start_seconds=120, stop_seconds=120)

    def __enter__(self):
        self.server.__enter__()
        return self

    def __exit__(self, *exc):
        self.server.__exit__(*exc)

    def dsn(self, database):
        return self.server.dsn().replace("dbname=postgres", "dbname=" + database)

    def create(self, database):
        admin = psycopg2.connect(self.server.dsn())
        admin.autocommit = True
        admin.cursor().execute("CREATE DATABASE " + database)
        admin.close()
        subprocess.run([os.path.join(FLEET, "load.py"), "--create-schema"], input=b"", check=True,
                       capture_output=True, env=self.env(database))

    def env(self, database):
        return dict(self.server.environment(), PGDATABASE=database)

    def connect(self, database):
        connection = psycopg2.connect(self.dsn(database))
        connection.autocommit = True
        return connection


def simulate_command(template, first, machines, r, unchanged=False):
    command = [os.path.join(FLEET, "simulate.py"), template, "--seed", str(SEED), "--first", str(first),
               "--machines", str(machines), "--rounds", str(r), "--round", str(r)]
    return command + (["--unchanged"] if unchanged else [])


def parts(machines, count):
    size = (machines + count - 1) // count
    return [(1 + k * size, min(size, machines - k * size)) for k in range(count)]


def load_piped(server, database, template, machines, r, loaders, unchanged=False):
    """Loads round r of the fleet straight from the simulation, one loader per part at once;
    the seconds until the last ended."""
    start = time.monotonic()
    running = []
    for first, count in parts(machines, loaders):
        source = subprocess.Popen(simulate_command(template, first, count, r, unchanged), stdout=subprocess.PIPE)
        loader = subprocess.Popen([os.path.join(FLEET, "load.py")], stdin=source.stdout, env=server.env(database),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        source.stdout.close()
        running.append((source, loader))
    for source, loader in running:
        out, err = loader.communicate(timeout=SECONDS)
        source.wait(SECONDS)
        if loader.returncode != 0 or source.returncode != 0:
            raise RuntimeError("loading round %d failed: %s" % (r, err.decode(errors="replace")))
    return time.monotonic() - start


def write_round(template, machines, r, folder, count):
    """Round r of the fleet in count files, made at once."""
    paths, running = [], []
    for k, (first, size) in enumerate(parts(machines, count)):
        path = os.path.join(folder, "round%d-%d.jsonl" % (r, k))
        out = open(path, "wb")
        running.append((subprocess.Popen(simulate_command(template, first, size, r), stdout=out), out))
        paths.append(path)
    for process, out in running:
        process.wait(SECONDS)
        out.close()
        if process.returncode != 0:
            raise RuntimeError("the simulation failed")
    return paths


def load_files(server, database, paths):
    """One loader per file at once; the seconds until the last ended."""
    start = time.monotonic()
    loaders = [subprocess.Popen([os.path.join(FLEET, "load.py"), path], env=server.env(database),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE) for path in paths]
    for loader in loaders:
        out, err = loader.communicate(timeout=SECONDS)
        if loader.returncode != 0:
            raise RuntimeError("load.py failed: " + err.decode(errors="replace"))
    return time.monotonic() - start


def median_ms(cursor, text):
    """The median of RUNS runs of a query and the fetch of its rows, in milliseconds, after one
    warm-up run; and its rows."""
    cursor.execute(text)
    rows = len(cursor.fetchall())
    runs = []
    for _ in range(RUNS):
        start = time.perf_counter()
        cursor.execute(text)
        cursor.fetchall()
        runs.append((time.perf_counter() - start) * 1000)
    return statistics.median(runs), min(runs), rows


def query_times(connection):
    """Per query, its median in milliseconds, and that of its floor: its answer alone, the same
    rows read from a table that holds just them."""
    times, floors = {}, {}
    with connection.cursor() as cursor:
        cursor.execute("VACUUM ANALYZE")
        for name in QUERIES:
            with open(os.path.join(FLEET, "queries", name + ".sql"), encoding="utf-8") as file:
                text = file.read()
            times[name], best, rows = median_ms(cursor, text)
            cursor.execute("CREATE TEMP TABLE answer AS " + text.rstrip().rstrip(";"))
            cursor.execute("VACUUM ANALYZE answer")
            floors[name], _, _ = median_ms(cursor, "SELECT * FROM answer")
            cursor.execute("DROP TABLE answer")
            note("%s: median %.1f ms, best %.1f ms, %d rows; its answer alone, read from a table of it: %.1f ms"
                 % (name, times[name], best, rows, floors[name]))
    return times, floors


def database_size(connection, database):
    with connection.cursor() as cursor:
        cursor.execute("VACUUM")
        cursor.execute("SELECT pg_database_size(%s)", (database,))
        return cursor.fetchone()[0]


def table_rows(connection, database_tables):
    """The rows of each table, as COPY's text, ordered by machine."""
    found = {}
    with connection.cursor() as cursor:
        for table, order in database_tables:
            data = io.BytesIO()
            cursor.copy_expert("COPY (SELECT * FROM %s ORDER BY %s) TO STDOUT" % (table, order), data)
            found[table] = data.getvalue().splitlines(keepends=True)
    return found


MACHINE_TABLES = ("machines", "collections", "state", "failing_entries", "windows_builds", "drives",
                  "entry_failures")
EXPORTED = (("machines", "id"), ("paths", "id"), ("entries", "id"), ("category_sets", "id"),
            ("collections", "machine"), ("state", "machine, path"), ("failing_entries", "machine, entry"),
            ("windows_builds", "machine"), ("drives", "machine, path"), ("entry_failures", "machine, entry"))


ROUND_FLOOR = """
CREATE TEMP TABLE floor_changes (machine integer, at timestamptz, path integer, before_attributes bigint,
                                 before_value text, after_attributes bigint, after_value text, after_number numeric);
CREATE TEMP TABLE floor_collections (LIKE collections)"""
ROUND_APPLY = ("""UPDATE state s SET attributes = c.after_attributes, value = c.after_value, number = c.after_number
  FROM floor_changes c
 WHERE c.before_value IS NOT NULL AND c.after_value IS NOT NULL AND s.machine = c.machine AND s.path = c.path""",
               """DELETE FROM state s USING floor_changes c
 WHERE c.after_value IS NULL AND s.machine = c.machine AND s.path = c.path""",
               """INSERT INTO state (machine, path, attributes, value, number)
SELECT machine, path, after_attributes, after_value, after_number FROM floor_changes WHERE before_value IS NULL""",
               """INSERT INTO changes SELECT machine, at, path, before_attributes, before_value, after_attributes,
                             after_value FROM floor_changes""")


def round_floor(server, database, loaders):
    """The work of the differential round loaded done by hand: its changes undone, as COPY into staging and
    one UPDATE, DELETE and INSERT of the state, the history and the log per 1,000 machines, by as
    many connections at once as there were loaders (the machines' entries and the answers' tables
    left out); the changes and the seconds."""
    connection = server.connect(database)
    with connection.cursor() as cursor:
        # Each change undone a microsecond after it; each collection of the round logged again then.
        cursor.execute("SELECT machine, at + interval '1 microsecond', path, after_attributes, after_value,"
                       " before_attributes, before_value FROM changes ORDER BY machine")
        changes = {}
        for machine, at, path, before_attributes, before_value, after_attributes, after_value in cursor:
            fields = (machine, at.isoformat(), path, before_attributes, before_value, after_attributes, after_value)
            text = "\t".join("\\N" if f is None else copy_escaped(f) if isinstance(f, str) else str(f) for f in fields)
            changes.setdefault(machine, []).append(
                text + "\t" + (number_field(after_value) if after_value is not None else "\\N") + "\n")
        log = {}
        data = io.BytesIO()
        cursor.copy_expert("COPY (SELECT * FROM collections WHERE differential) TO STDOUT", data)
        for text in data.getvalue().decode("utf-8").splitlines(keepends=True):
            log.setdefault(int(text.split("\t", 1)[0]), []).append(text)
        cursor.execute("SELECT * FROM collections LIMIT 0")
        columns = [column.name for column in cursor.description]
    logged = ("INSERT INTO collections SELECT %s FROM floor_collections"
              % ", ".join(name + " + interval '1 microsecond'" if name == "collected_at" else name for name in columns))
    connection.close()
    machines = sorted(log)
    count = sum(len(rows) for rows in changes.values())
    size = (len(machines) + loaders - 1) // loaders
    parts = [machines[k:k + size] for k in range(0, len(machines), size)]
    failures = []

    def apply(part):
        try:
            connection = server.connect(database)
            with connection.cursor() as cursor:
                cursor.execute(ROUND_FLOOR)
                for start in range(0, len(part), load.BATCH_COLLECTIONS):
                    chunk = part[start:start + load.BATCH_COLLECTIONS]
                    cursor.execute("BEGIN")
                    cursor.execute("TRUNCATE floor_changes, floor_collections")
                    cursor.copy_expert("COPY floor_changes FROM STDIN", io.BytesIO(
                        "".join(row for m in chunk for row in changes.get(m, ())).encode("utf-8")))
                    cursor.copy_expert("COPY floor_collections FROM STDIN", io.BytesIO(
                        "".join(row for m in chunk for row in log[m]).encode("utf-8")))
                    cursor.execute("ANALYZE floor_changes")
                    for sql in ROUND_APPLY + (logged,):
                        cursor.execute(sql)
                    cursor.execute("COMMIT")
            connection.close()
        except psycopg2.Error as error:
            failures.append(error)

    threads = [threading.Thread(target=apply, args=(part,)) for part in parts]
    begin = time.monotonic()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    seconds = time.monotonic() - begin
    if failures:
        raise RuntimeError("the round's floor failed: %s" % failures[0])
    return count, seconds


def copy_floor(server, database, rows, group):
    """COPY of the rows the loader made, into a database of their own: the names first, then the
    machines' rows in transactions of group machines each; the seconds of the latter."""
    connection = server.connect(database)
    with connection.cursor() as cursor:
        for table in ("paths", "entries", "category_sets"):
            cursor.copy_expert("COPY %s FROM STDIN" % table, io.BytesIO(b"".join(rows[table])))
        for month in sorted({text.split(b"\t")[1][:7] for text in rows["collections"]}):
            cursor.execute("SELECT make_history_month(%s)", (month.decode() + "-15T00:00:00Z",))
    by_machine = {table: {} for table in MACHINE_TABLES}
    for table, lines in by_machine.items():
        for text in rows[table]:
            lines.setdefault(int(text.split(b"\t", 1)[0]), []).append(text)
    machines = sorted(by_machine["machines"])
    transactions = []
    for start in range(0, len(machines), group):
        chunk = machines[start:start + group]
        transactions.append({table: b"".join(text for m in chunk for text in lines.get(m, []))
                             for table, lines in by_machine.items()})
    begin = time.monotonic()
    with connection.cursor() as cursor:
        for data in transactions:
            cursor.execute("BEGIN")
            for table in MACHINE_TABLES:
                if data[table]:
                    cursor.copy_expert("COPY %s FROM STDIN" % table, io.BytesIO(data[table]))
            cursor.execute("COMMIT")
    seconds = time.monotonic() - begin
    connection.close()
    return seconds


def small_fleet(template, settings, folder):
    """The load against COPY, the queries at 10,000 machines and the growth with unchanged rounds."""
    print("fleet of %d machines" % SMALL, flush=True)
    snapshot = os.path.join(folder, "snapshot.jsonl")
    with open(snapshot, "w", encoding="utf-8") as out:
        simulate.Rounds(simulate.read_template(template), SEED).write(range(1, SMALL + 1), 0, out)
    note("snapshot: %.0f MB of JSON lines" % (os.path.getsize(snapshot) / 1e6))
    with Server(settings) as server:
        server.create("fleet")
        seconds = load_files(server, "fleet", [snapshot])
        connection = server.connect("fleet")
        values = connection.cursor()
        values.execute("SELECT count(*) FROM state")
        records = values.fetchone()[0]
        note("load, 1 loader: %.1f s, %.0f records/s" % (seconds, records / seconds))
        rows = table_rows(connection, EXPORTED)
        floors = []
        for database, group in (("batches", load.BATCH_COLLECTIONS), ("each", 1)):
            server.create(database)
            floors.append(copy_floor(server, database, rows, group))
        note("COPY of the same rows: %.1f s in the loader's transactions (%d collections each), %.1f s in one per"
             " collection" % (floors[0], load.BATCH_COLLECTIONS, floors[1]))
        ratio = seconds / floors[1]
        line("load / COPY of the same rows, one transaction per collection", "%.2f" % ratio, "1.25", ratio <= 1.25)
        # The loader's own cost over COPY: the same rows in the transactions it made.
        note("load / COPY of the same rows in the loader's transactions: %.2f" % (seconds / floors[0]))
        del rows
        small_times = query_times(connection)
        first = database_size(connection, "fleet")
        for r in range(1, ROUNDS + 1):
            load_piped(server, "fleet", template, SMALL, r, LOADERS, unchanged=True)
        after = database_size(connection, "fleet")
        note("database %.0f MB after the snapshot, %.0f MB after %d unchanged differential rounds"
             % (first / 1e6, after / 1e6, ROUNDS))
        growth = after / first
        line("database after %d differential rounds of an unchanged fleet / after the first snapshot" % ROUNDS,
             "%.3f" % growth, "1.10", growth <= 1.10)
        connection.close()
    os.remove(snapshot)
    return small_times


def large_fleet(template, settings, folder, small_times):
    """The queries at 100,000 machines (against their times and floors at 10,000, small_times) and a
    differential round."""
    print("fleet of %d machines" % LARGE, flush=True)
    with Server(settings) as server:
        server.create("fleet")
        seconds = load_piped(server, "fleet", template, LARGE, 0, LOADERS)
        connection = server.connect("fleet")
        with connection.cursor() as cursor:
            cursor.execute("SELECT count(*) FROM state")
            records = cursor.fetchone()[0]
        note("snapshot, %d loaders at once from the simulation: %.1f s, %.0f records/s"
             % (LOADERS, seconds, records / seconds))
        times, floors = query_times(connection)
        for name in QUERIES:
            line("%s at %d machines" % (name, LARGE), "%.1f" % times[name], "50 ms", times[name] <= 50, " ms")
        for name in QUERIES:
            ratio = times[name] / small_times[0][name]
            line("%s at %d / at %d machines" % (name, LARGE, SMALL), "%.2f" % ratio, "3", ratio <= 3)
            note("its answer alone at %d / at %d machines: %.2f" % (LARGE, SMALL, floors[name] / small_times[1][name]))
        paths = write_round(template, LARGE, 1, folder, LOADERS)
        with connection.cursor() as cursor:
            cursor.execute("SELECT count(*) FROM changes")
            before = cursor.fetchone()[0]
            cursor.execute("SELECT count(*) FROM state")
            values = cursor.fetchone()[0]
        seconds = load_files(server, "fleet", paths)
        with connection.cursor() as cursor:
            cursor.execute("SELECT count(*) FROM changes")
            changes = cursor.fetchone()[0] - before
        for path in paths:
            os.remove(path)
        note("differential round: %d changes of %d values (%.2f %%), %d loaders at once: %.1f s"
             % (changes, values, 100 * changes / values, LOADERS, seconds))
        rate = changes / seconds
        line("differential round of %d machines, %.1f %% of values changed" % (LARGE, 100 * changes / values),
             "%.0f" % rate, "100000 changes/s", rate >= 100_000, " changes/s")
        undone, seconds = round_floor(server, "fleet", LOADERS)
        note("the same work by hand (the round's changes undone: COPY into staging, then one UPDATE, DELETE and"
             " INSERT of the state, the history and the log per %d machines, %d connections at once): %d changes"
             " in %.1f s, %.0f changes/s" % (load.BATCH_COLLECTIONS, LOADERS, undone, seconds, undone / seconds))
        connection.close()


def main(argv):
    parser = argparse.ArgumentParser(prog="bench.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("template", help="JSON lines of one real collection (collect --format jsonl)")
    parser.add_argument("--setting", action="append", default=[], metavar="NAME=VALUE",
                        help="a setting of the servers, such as shared_buffers=2GB (Debian's defaults otherwise)")
    args = parser.parse_args(argv)
    template = os.path.abspath(args.template)
    # Ended from outside, it still stops its servers and removes its folders.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    start = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="veldrask-fleet-bench-") as folder:
        small = small_fleet(template, args.setting, folder)
        large_fleet(template, args.setting, folder, small)
    note("%.0f s in all" % (time.monotonic() - start))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
