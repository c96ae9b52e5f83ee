#!/usr/bin/python3
"""The fleet benchmark: how fast load.py loads the JSON lines of a simulated fleet into
PostgreSQL, and how long the example queries take, at each fleet size, and how both grow.

Each size gets a server of its own (fleet/throwaway_postgres.py, with fsync and synchronous
commits as a real server has them), loaded once by one loader and once, into a second database,
by several loaders at once as many machines' shippers would; the queries run after VACUUM
ANALYZE, a warm-up run first. Not a test: its figures depend on the machine.

    ./scripts/run.sh collect --format jsonl --quiet --output build/collection.jsonl
    /usr/bin/python3 fleet/bench.py build/collection.jsonl             # 500 and 5,000 machines
    /usr/bin/python3 fleet/bench.py build/collection.jsonl --sizes 100 --runs 3
    /usr/bin/python3 fleet/bench.py build/collection.jsonl --setting shared_buffers=4GB
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import psycopg2

import simulate
from throwaway_postgres import ThrowawayPostgres

FLEET = os.path.dirname(os.path.abspath(__file__))
QUERIES = ("windows_builds", "low_free_disk", "failing_entries")
LOADER_SECONDS = 3600


def count_lines(path):
    """(collections, top records, records at every depth) in a file of JSON lines."""
    collections = tops = records = 0
    with open(path, encoding="utf-8") as file:
        for text in file:
            line = json.loads(text)
            if line["type"] == "summary":
                collections += 1
            elif line["type"] == "record":
                tops += 1
                stack = [line["record"]]
                while stack:
                    node = stack.pop()
                    records += 1
                    stack.extend(node["children"])
    return collections, tops, records


def split_by_machine(path, parts, folder):
    """The lines of path in parts files, each machine's lines in one of them."""
    names = [os.path.join(folder, "part%d.jsonl" % i) for i in range(parts)]
    files = [open(name, "w", encoding="utf-8") for name in names]
    try:
        with open(path, encoding="utf-8") as source:
            for text in source:
                # The simulated machines are numbered: PC-00042.
                number = int(text.split('"machine": "PC-', 1)[1][:5])
                files[number % parts].write(text)
    finally:
        for file in files:
            file.close()
    return names


def load(env, database, paths):
    """Runs one loader per path at once; the seconds until the last one ended."""
    env = dict(env, PGDATABASE=database)
    start = time.monotonic()
    loaders = [subprocess.Popen([sys.executable, os.path.join(FLEET, "load.py"), path], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE) for path in paths]
    for loader in loaders:
        out, err = loader.communicate(timeout=LOADER_SECONDS)
        if loader.returncode != 0:
            raise RuntimeError("load.py failed: " + err.decode(errors="replace"))
    return time.monotonic() - start


def query_times(dsn, runs):
    """Per query, the times of its runs in milliseconds, after one warm-up run; the tables
    vacuumed and analyzed first, as autovacuum would have them."""
    times = {}
    connection = psycopg2.connect(dsn)
    connection.autocommit = True  # VACUUM runs outside a transaction
    with connection.cursor() as cursor:
        cursor.execute("VACUUM ANALYZE")
        for name in QUERIES:
            with open(os.path.join(FLEET, "queries", name + ".sql"), encoding="utf-8") as file:
                text = file.read()
            cursor.execute(text)
            cursor.fetchall()
            times[name] = []
            for _ in range(runs):
                start = time.perf_counter()
                cursor.execute(text)
                cursor.fetchall()
                times[name].append((time.perf_counter() - start) * 1000)
    connection.close()
    return times


def measure(template, machines, collections, runs, loaders, settings, folder):
    fleet = os.path.join(folder, "fleet-%d.jsonl" % machines)
    with open(fleet, "w", encoding="utf-8") as out:
        simulate.write_fleet(template, machines, collections, 14, out)
    total, tops, records = count_lines(fleet)
    size = os.path.getsize(fleet)
    print("fleet of %d machines, %d collections each: %d collections, %d top records, %d records, %.0f MB of JSON lines"
          % (machines, collections, total, tops, records, size / 1e6), flush=True)
    figures = {}
    with ThrowawayPostgres(durable=True, settings=settings) as server:
        env = server.environment()
        admin = psycopg2.connect(server.dsn())
        admin.autocommit = True
        for database in ("one", "many"):
            admin.cursor().execute("CREATE DATABASE " + database)
            subprocess.run([sys.executable, os.path.join(FLEET, "load.py"), "--create-schema"],
                           env=dict(env, PGDATABASE=database), input=b"", check=True, capture_output=True)
        admin.close()
        seconds = load(env, "one", [fleet])
        figures["load"] = records / seconds
        print("  load, 1 loader: %.1f s, %.0f records/s (%.0f top records/s, %.0f collections/s)"
              % (seconds, records / seconds, tops / seconds, total / seconds), flush=True)
        parts = split_by_machine(fleet, loaders, folder)
        seconds = load(env, "many", parts)
        figures["parallel load"] = records / seconds
        print("  load, %d loaders at once: %.1f s, %.0f records/s" % (loaders, seconds, records / seconds), flush=True)
        for part in parts:
            os.remove(part)
        dsn = server.dsn().replace("dbname=postgres", "dbname=one")
        with psycopg2.connect(dsn) as connection, connection.cursor() as cursor:
            cursor.execute("SELECT pg_size_pretty(pg_database_size('one')), current_setting('shared_buffers')")
            print("  database %s, shared buffers %s" % cursor.fetchone(), flush=True)
        for name, times in query_times(dsn, runs).items():
            figures[name] = statistics.median(times)
            print("  %s: median %.1f ms, best %.1f ms over %d runs" % (name, figures[name], min(times), runs),
                  flush=True)
    os.remove(fleet)
    return figures


def main(argv):
    parser = argparse.ArgumentParser(prog="bench.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("template", help="JSON lines of one real collection (collect --format jsonl)")
    parser.add_argument("--sizes", default="500,5000", help="fleet sizes in machines (default 500,5000)")
    parser.add_argument("--collections", type=int, default=3, help="collections of each machine (default 3)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each query (default 5)")
    parser.add_argument("--loaders", type=int, default=4, help="loaders at once in the second load (default 4)")
    parser.add_argument("--setting", action="append", default=[], metavar="NAME=VALUE",
                        help="a setting of the server, such as shared_buffers=2GB (Debian's defaults otherwise)")
    args = parser.parse_args(argv)
    template = simulate.read_template(args.template)
    sizes = [int(size) for size in args.sizes.split(",")]
    results = []
    with tempfile.TemporaryDirectory(prefix="veldrask-fleet-bench-") as folder:
        for machines in sizes:
            results.append(measure(template, machines, args.collections, args.runs, args.loaders, args.setting, folder))
    for (small, low), (large, high) in zip(zip(sizes, results), zip(sizes[1:], results[1:])):
        print("growth from %d to %d machines (x%.0f):" % (small, large, large / small))
        for name in low:
            unit = "rate" if "load" in name else "time"
            print("  %s %s: x%.2f" % (name, unit, high[name] / low[name]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
