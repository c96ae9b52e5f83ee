#!/usr/bin/python3
"""The fleet database on a PostgreSQL server of the test's own: real collections of the host,
renamed as 500 simulated machines collected three times each, loaded by fleet/load.py; the
example queries answer what the lines say, loading is idempotent and atomic per collection, and
lines that cannot be loaded are said and leave the database as it was.

Usage: fleet_database_test.py COLLECTIONS_FOLDER (samples.jsonl and partial.jsonl of the host)
"""

import datetime
import decimal
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FLEET = os.path.join(ROOT, "fleet")
sys.path.insert(0, FLEET)

import psycopg2  # noqa: E402

import simulate  # noqa: E402
from throwaway_postgres import ThrowawayPostgres  # noqa: E402

MACHINES = 500
COLLECTIONS = 3
LOADER_SECONDS = 300
QUERIES = ("windows_builds", "low_free_disk", "failing_entries")

server = None
work = None
collections_folder = None


def setUpModule():
    global server, work
    work = tempfile.TemporaryDirectory(prefix="veldrask-fleet-test-")
    server = ThrowawayPostgres()
    server.__enter__()


def tearDownModule():
    server.__exit__(None, None, None)
    work.cleanup()


def real_lines(name):
    return os.path.join(collections_folder, name + ".jsonl")


def write_lines(name, lines):
    path = os.path.join(work.name, name)
    with open(path, "w", encoding="utf-8") as file:
        file.writelines(lines)
    return path


def simulated_fleet(name, machines, seed):
    path = os.path.join(work.name, name)
    with open(path, "w", encoding="utf-8") as file:
        simulate.write_fleet(simulate.read_template(real_lines("samples")), machines, COLLECTIONS, seed, file)
    return path


def read_lines(*paths):
    lines = []
    for path in paths:
        with open(path, encoding="utf-8") as file:
            lines.extend(json.loads(text) for text in file if text.strip())
    return lines


def query_text(name):
    with open(os.path.join(FLEET, "queries", name + ".sql"), encoding="utf-8") as file:
        return file.read()


def moment(text):
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)


class FleetDatabase(unittest.TestCase):
    """Each test in a database of its own, with the schema made by the loader."""

    database_number = 0

    def setUp(self):
        FleetDatabase.database_number += 1
        self.database = "fleet%d" % FleetDatabase.database_number
        admin = psycopg2.connect(server.dsn())
        admin.autocommit = True
        admin.cursor().execute("CREATE DATABASE " + self.database)
        admin.close()
        self.env = dict(server.environment(), PGDATABASE=self.database)
        self.connection = psycopg2.connect(server.dsn().replace("dbname=postgres", "dbname=" + self.database))
        self.connection.autocommit = True
        run = self.load("--create-schema", stdin=b"")
        self.assertEqual(run.returncode, 0, run.stderr)

    def tearDown(self):
        self.connection.close()

    def load(self, *args, stdin=None):
        return subprocess.run([sys.executable, os.path.join(FLEET, "load.py")] + list(args), env=self.env,
                              input=stdin, capture_output=True, timeout=LOADER_SECONDS)

    def rows(self, sql, args=None):
        with self.connection.cursor() as cursor:
            cursor.execute(sql, args)
            return cursor.fetchall()

    def execute(self, sql):
        with self.connection.cursor() as cursor:
            cursor.execute(sql)

    def counts(self):
        return {table: self.rows("SELECT count(*) FROM " + table)[0][0]
                for table in ("machines", "collections", "records", "record_values", "entry_outcomes")}

    def assertLoaded(self, run, loaded, present=0):
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        self.assertEqual(run.stderr, b"")
        self.assertIn(b"load: %d collection(s) loaded" % loaded, run.stdout)
        self.assertIn(b", %d there already, 0 not loaded, 0 bad line(s)" % present, run.stdout)


class ExampleQueries(FleetDatabase):
    def test_the_example_queries_answer_what_the_lines_of_the_fleet_say(self):
        fleet = simulated_fleet("fleet.jsonl", MACHINES, seed=14)
        self.assertLoaded(self.load(fleet), MACHINES * COLLECTIONS)
        # The host's own two collections of one machine, from standard input.
        with open(real_lines("samples"), "rb") as first, open(real_lines("partial"), "rb") as second:
            self.assertLoaded(self.load(stdin=first.read() + second.read()), 2)
        lines = read_lines(fleet, real_lines("samples"), real_lines("partial"))
        expected = Oracle(lines)

        builds = self.rows(query_text("windows_builds"))
        self.assertEqual(builds, expected.builds())
        self.assertGreaterEqual(len(builds), 4)
        self.assertEqual(sum(row[2] for row in builds), expected.machines_with_windows())

        disks = self.rows(query_text("low_free_disk"))
        self.assertEqual(disks, expected.low_disks())
        self.assertGreaterEqual(len(disks), 20)

        failing = self.rows(query_text("failing_entries"))
        self.assertEqual(failing, expected.failing())
        days = sorted({moment(line["collectedAt"]).date() for line in read_lines(fleet)})
        since = {row[5].date() for row in failing}
        self.assertLessEqual({days[0], days[-1]}, since, "failing since the first and since the latest collection")
        basic = [row for row in failing if row[2] == "HostMissing"]
        self.assertEqual(len(basic), 1)
        self.assertEqual(basic[0][3:5], (expected.real_machine, "entry point not found"))

    def test_loading_again_changes_nothing(self):
        fleet = simulated_fleet("again.jsonl", 40, seed=3)
        self.assertLoaded(self.load(fleet), 40 * COLLECTIONS)
        before = self.counts()
        self.assertLoaded(self.load(fleet, fleet), 0, present=2 * 40 * COLLECTIONS)
        self.assertEqual(self.counts(), before)
        self.assertEqual(before["collections"], 40 * COLLECTIONS)
        self.assertEqual(before["machines"], 40)

    def test_two_loaders_at_once_load_each_collection_once(self):
        fleet = simulated_fleet("twice.jsonl", 60, seed=5)
        loaders = [subprocess.Popen([sys.executable, os.path.join(FLEET, "load.py"), fleet], env=self.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(2)]
        outputs = [loader.communicate(timeout=LOADER_SECONDS) for loader in loaders]
        for loader, (out, err) in zip(loaders, outputs):
            self.assertEqual(loader.returncode, 0, err.decode())
        record_lines = sum(1 for line in read_lines(fleet) if line["type"] == "record")
        counts = self.counts()
        self.assertEqual(counts["collections"], 60 * COLLECTIONS)
        self.assertEqual(counts["records"], record_lines)
        self.assertEqual(self.rows("SELECT count(*) FROM (SELECT DISTINCT collection_id, category, position"
                                   " FROM records) r")[0][0], record_lines)


class RefusedLines(FleetDatabase):
    def sample_lines(self):
        with open(real_lines("samples"), encoding="utf-8") as file:
            return [json.loads(text) for text in file]

    def renamed(self, lines, machine):
        return [json.dumps(dict(line, machine=machine)) + "\n" for line in lines]

    def test_cut_short_and_bad_lines_are_said_and_leave_the_rest_loaded(self):
        sample = self.sample_lines()
        whole = self.renamed(sample, "WHOLE")
        cut = self.renamed(sample[:-1], "CUT")
        short = self.renamed(sample[:3] + sample[-1:], "SHORT")
        old = json.dumps(dict(sample[0], machine=None, collectedAt=None)) + "\n"
        newer = json.dumps(dict(sample[0], formatVersion=3)) + "\n"
        path = write_lines("bad.jsonl", whole[:5] + ["{not json\n", old, newer] + short + whole[5:] + cut)
        run = self.load(path)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr.decode().splitlines(), [
            "load: %s:6: not JSON: Expecting property name enclosed in double quotes: line 1 column 2 (char 1)" % path,
            "load: %s:7: names no machine or no time of collection (an archive of version 1 knows neither)" % path,
            "load: %s:8: format version 3, not 1 or 2" % path,
            "load: SHORT at %s: not loaded: 3 record lines of %d" % (sample[0]["collectedAt"],
                                                                     sample[-1]["records"]),
            "load: CUT at %s: not loaded: cut short (no summary line)" % sample[0]["collectedAt"],
        ])
        self.assertEqual(self.rows("SELECT name FROM machines"), [("WHOLE",)])
        self.assertEqual(self.counts()["records"], sample[-1]["records"])

    def test_a_collection_is_loaded_in_one_transaction(self):
        self.execute("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                  " RAISE EXCEPTION 'refused by the test'; END $$")
        self.execute("CREATE TRIGGER refuse BEFORE INSERT ON entry_outcomes FOR EACH ROW"
                  " WHEN (NEW.entry = 'GetOthersInfo') EXECUTE FUNCTION refuse()")
        sample = self.sample_lines()
        refused = [dict(line, machine="REFUSED") for line in sample]
        kept = [dict(line, machine="KEPT") for line in sample if line.get("entry") != "GetOthersInfo"]
        kept[-1]["entries"] -= 1
        path = write_lines("refused.jsonl", [json.dumps(line) + "\n" for line in refused + kept])
        run = self.load(path)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr.decode(), "load: REFUSED at %s: not loaded: refused by the test\n"
                         % sample[0]["collectedAt"])
        self.assertEqual(self.rows("SELECT name FROM machines"), [("KEPT",)])
        counts = self.counts()
        self.assertEqual(counts["collections"], 1)
        self.assertEqual(counts["records"], sample[-1]["records"])
        self.assertEqual(self.rows("SELECT count(*) FROM record_values v JOIN collections c ON c.id = v.collection_id"
                                   " JOIN machines m ON m.id = c.machine_id WHERE m.name = 'KEPT'")[0][0],
                         counts["record_values"])

    def test_texts_with_nul_are_stored_with_a_replacement_and_said(self):
        sample = self.sample_lines()
        record = dict(sample[0], machine="NUL")
        # The name: an escape that is text, and what a path's array and COPY's text must escape.
        name = 'C:\\u0000 is "text", {with}\ta tab\nand a line'
        record["record"] = dict(record["record"], value="before\u0000after", name=name)
        lines = [json.dumps(record) + "\n"] + [json.dumps(dict(line, machine="NUL")) + "\n" for line in sample[1:]]
        run = self.load(write_lines("nul.jsonl", lines))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr.decode(), "load: NUL at %s: texts held U+0000, which the database cannot hold:"
                         " stored as U+FFFD\n" % sample[0]["collectedAt"])
        self.assertEqual(self.rows("SELECT path[1], value FROM record_values WHERE node = 0 AND position = 0"
                                   " AND category = %s", (sample[0]["category"],)),
                         [(name, "before\ufffdafter")])
        self.assertEqual(self.rows("SELECT path FROM record_values WHERE node = 1 AND position = 0 AND category = %s",
                                   (sample[0]["category"],)),
                         [([name, sample[0]["record"]["children"][0]["name"]],)])

    def test_a_record_nested_too_deeply_is_said_with_its_line(self):
        sample = self.sample_lines()
        # Written as text: Python's own JSON writer cannot nest this deep either.
        deep = ('{"name": "level", "value": "", "attributes": 0, "children": [' * 5000 +
                '{"name": "level", "value": "", "attributes": 0, "children": []}' + "]}" * 5000)
        lines = [json.dumps(dict(sample[0], machine="DEEP", record="@")).replace('"record": "@"', '"record": ' + deep)
                 + "\n"]
        lines += [json.dumps(dict(line, machine="DEEP")) + "\n" for line in sample[1:]]
        path = write_lines("deep.jsonl", lines)
        run = self.load(path)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr.decode().splitlines(), [
            "load: %s:1: nested too deeply to load" % path,
            "load: DEEP at %s: not loaded: %d record lines of %d" % (sample[0]["collectedAt"],
                                                                     sample[-1]["records"] - 1, sample[-1]["records"]),
        ])
        self.assertEqual(self.counts()["collections"], 0)


class Readme(unittest.TestCase):
    def test_the_readme_shows_each_example_query_as_it_is(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as file:
            readme = file.read()
        for name in QUERIES:
            self.assertTrue(query_text(name) in readme, "the README does not show fleet/queries/%s.sql" % name)


class Oracle:
    """The answers of the example queries, worked out from the lines alone."""

    def __init__(self, lines):
        self.collections = {}
        for line in lines:
            key = (line["machine"], line["collectedAt"])
            self.collections.setdefault(key, []).append(line)
        self.latest = {}
        for machine, at in self.collections:
            if machine not in self.latest or moment(at) > moment(self.latest[machine]):
                self.latest[machine] = at
        self.real_machine = lines[-1]["machine"]

    def latest_lines(self):
        for machine, at in sorted(self.latest.items()):
            yield machine, self.collections[(machine, at)]

    @staticmethod
    def children(record):
        return {child["name"]: child["value"] for child in record["children"]}

    def windows(self):
        for machine, lines in self.latest_lines():
            for line in lines:
                if line["type"] == "record" and line["category"] == "Windows" and line["record"]["name"] == "Windows":
                    values = self.children(line["record"])
                    yield machine, values["Version"], values["Build"]

    def machines_with_windows(self):
        return sum(1 for _ in self.windows())

    def builds(self):
        groups = {}
        for machine, version, build in self.windows():
            groups.setdefault((version, build), []).append(machine)
        rows = [(version, build, len(names), sorted(names)) for (version, build), names in groups.items()]
        return sorted(rows, key=lambda row: (-row[2], row[0], row[1]))

    def low_disks(self):
        rows = []
        for machine, lines in self.latest_lines():
            for line in lines:
                if line["type"] != "record" or line["category"] != "Disk":
                    continue
                values = self.children(line["record"])
                if not values.get("Total bytes", "").isdigit() or not values.get("Free bytes", "").isdigit():
                    continue
                total, free = int(values["Total bytes"]), int(values["Free bytes"])
                if total > 0 and free * 10 < total:
                    percent = (decimal.Decimal(100 * free) / total).quantize(decimal.Decimal("0.1"),
                                                                             decimal.ROUND_HALF_UP)
                    rows.append((machine, line["record"]["name"], decimal.Decimal(free), decimal.Decimal(total),
                                 percent))
        return sorted(rows, key=lambda row: (row[4], row[0], row[1]))

    def failing(self):
        rows = []
        for machine, latest in self.latest.items():
            keys = {(e["category"], e["library"], e["entry"]) for e in self.collections[(machine, latest)]
                    if e["type"] == "entry" and not e["succeeded"]}
            history = sorted((moment(at), lines) for (name, at), lines in self.collections.items() if name == machine)
            for key in keys:
                runs = []
                for at, lines in history:
                    ran = [e for e in lines if e["type"] == "entry" and (e["category"], e["library"], e["entry"]) == key]
                    if ran:
                        failed = sorted({e["outcome"] for e in ran if not e["succeeded"]})
                        runs.append((at, "; ".join(failed) if failed else None))
                successes = [at for at, outcome in runs if outcome is None]
                streak = [(at, outcome) for at, outcome in runs if outcome and (not successes or at > max(successes))]
                rows.append(key + (machine, streak[-1][1], streak[0][0]))
        return sorted(rows, key=lambda row: (row[0], row[1], row[2], row[5], row[3]))


if __name__ == "__main__":
    collections_folder = sys.argv.pop(1)
    unittest.main(verbosity=2)
