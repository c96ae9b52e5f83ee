#!/usr/bin/python3
"""The fleet database on a PostgreSQL server of the test's own: real collections of the host and
simulated machines made from them, loaded by fleet/load.py. The example queries answer what the
lines say; the current state after a snapshot and differential rounds is the state of the whole
collections; a collection of some categories leaves the others; machines are their machineId;
loading is idempotent and atomic per collection; every bad input refuses only its collection,
with its reason, and a database lost is exit 2.

Usage: fleet_database_test.py COLLECTIONS_FOLDER (samples.jsonl and partial.jsonl of the host, agent-lines/
with an agent's lines and each of its runs whole)
"""

import datetime
import decimal
import json
import os
import subprocess
import sys
import tempfile
import time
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
QUERIES = ("windows_builds", "low_free_disk", "failing_entries", "changed_since_monday")
STATE = ("SELECT coalesce(m.machine_id, m.name), p.category, p.path, p.occurrences, s.value, s.attributes"
         "  FROM state s JOIN paths p ON p.id = s.path JOIN machines m ON m.id = s.machine ORDER BY 1, 2, 3, 4")
# The entries as each machine ran them last, those failing now, and the log's failures of each run.
ENTRIES = ("SELECT m.machine_id, e.category, e.library, e.entry, me.position, me.outcome, me.succeeded, me.records"
           "  FROM machine_entries me JOIN entries e ON e.id = me.entry JOIN machines m ON m.id = me.machine"
           " ORDER BY 1, 5")
FAILING = ("SELECT m.machine_id, e.category, e.library, e.entry, f.outcome, f.since"
           "  FROM failing_entries f JOIN entries e ON e.id = f.entry JOIN machines m ON m.id = f.machine"
           " ORDER BY 1, 2, 3, 4")
FAILED_IN_RUNS = ("SELECT m.machine_id, c.collected_at, c.entries + c.entries_unchanged, c.entries_failed,"
                  "       c.failed_entries"
                  "  FROM collections c JOIN machines m ON m.id = c.machine ORDER BY 1, 2")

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


def template():
    return simulate.read_template(real_lines("samples"))


def write_lines(name, lines):
    path = os.path.join(work.name, name)
    with open(path, "w", encoding="utf-8") as file:
        file.writelines(lines)
    return path


def simulated_fleet(name, machines, seed, format_version=2):
    path = os.path.join(work.name, name)
    with open(path, "w", encoding="utf-8") as file:
        simulate.write_fleet(template(), machines, COLLECTIONS, seed, file, format_version=format_version)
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


def dumped(lines):
    return [json.dumps(line, ensure_ascii=False) + "\n" for line in lines]


def sample_lines():
    """The samples' collection as lines of format 2."""
    records, entries, summary = template()
    return [simulate.head(line, line["type"], line["machine"], None, line["collectedAt"])
            for line in records + entries + [summary]]


def as_machine(lines, machine, machine_id=None, at=None):
    """A copy of lines as those of another machine, or another time."""
    return [dict(json.loads(json.dumps(line)), machine=machine, machineId=machine_id, collectedAt=at or line["collectedAt"])
            for line in lines]


def only_categories(lines, names):
    """A collection of some categories of lines (as `collect --categories` gives it)."""
    kept = [line for line in lines if line["type"] == "summary" or line["category"] in names]
    summary = kept[-1] = dict(kept[-1])
    summary.update(categoryNames=[c for c in summary["categoryNames"] if c in names],
                   categories=len(names), records=sum(1 for line in kept if line["type"] == "record"),
                   entries=sum(1 for line in kept if line["type"] == "entry"))
    return kept


class FleetDatabase(unittest.TestCase):
    """Each test in a database of its own, with the schema made by the loader."""

    database_number = 0

    def setUp(self):
        self.database = self.new_database()
        self.env = dict(server.environment(), PGDATABASE=self.database)
        self.connection = self.connect(self.database)
        run = self.load("--create-schema", stdin=b"")
        self.assertEqual(run.returncode, 0, run.stderr)

    def tearDown(self):
        self.connection.close()

    def new_database(self):
        FleetDatabase.database_number += 1
        name = "fleet%d" % FleetDatabase.database_number
        admin = psycopg2.connect(server.dsn())
        admin.autocommit = True
        admin.cursor().execute("CREATE DATABASE " + name)
        admin.close()
        return name

    def connect(self, database):
        connection = psycopg2.connect(server.dsn().replace("dbname=postgres", "dbname=" + database))
        connection.autocommit = True
        return connection

    def load(self, *args, stdin=None, env=None):
        return subprocess.run([os.path.join(FLEET, "load.py")] + list(args), env=env or self.env,
                              input=stdin, capture_output=True, timeout=LOADER_SECONDS)

    def load_into(self, database, *args, stdin=None):
        return self.load(*args, stdin=stdin, env=dict(self.env, PGDATABASE=database))

    def rows(self, sql, args=None, connection=None):
        with (connection or self.connection).cursor() as cursor:
            cursor.execute(sql, args)
            return cursor.fetchall()

    def execute(self, sql, args=None):
        with self.connection.cursor() as cursor:
            cursor.execute(sql, args)

    def counts(self):
        return {table: self.rows("SELECT count(*) FROM " + table)[0][0]
                for table in ("machines", "collections", "state", "changes", "paths", "failing_entries")}

    def assertStateNumbers(self):
        """Every value's number is what numeric_or_null reads in it."""
        self.assertEqual(self.rows("SELECT count(*) FILTER (WHERE number IS DISTINCT FROM numeric_or_null(value)),"
                                   " count(number) > 0 FROM state"), [(0, True)])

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
        # A machine whose version and build, a drive under 10 % free and an entry's outcome are
        # longer than the indexes of the answers hold.
        long = as_machine(sample_lines(), "LONG", "long-id")
        long_drive = "Z:\\" + "%d" % 3 ** 4500  # a record name the paths still hold
        long_outcome = "load failed: " + "%d" % 5 ** 4000
        for line in long:
            if line["type"] == "record" and line["category"] == "Windows":
                for child in line["record"]["children"]:
                    if child["name"] in ("Version", "Build"):
                        child["value"] = child["name"] + " " + "%d" % 7 ** 3000
            if line["type"] == "record" and line["record"]["name"] == "Z:\\":
                line["record"]["name"] = long_drive
                for child in line["record"]["children"]:
                    if child["name"] == "Free bytes":
                        child["value"] = "1000"
            if line["type"] == "entry" and line["position"] == 12:
                line.update(succeeded=False, outcome=long_outcome, records=0)
            if line["type"] == "summary":
                line.update(entriesFailed=1, exitOutcome="partial")
        long_lines = write_lines("long.jsonl", dumped(long))
        self.assertLoaded(self.load(long_lines), 1)
        lines = read_lines(long_lines, fleet, real_lines("samples"), real_lines("partial"))
        expected = Oracle(lines)

        builds = self.rows(query_text("windows_builds"))
        self.assertEqual(builds, expected.builds())
        self.assertGreaterEqual(len(builds), 4)
        self.assertIn(["LONG"], [row[3] for row in builds])
        self.assertStateNumbers()
        self.assertEqual(sum(row[2] for row in builds), expected.machines_with_windows())

        disks = self.rows(query_text("low_free_disk"))
        self.assertEqual(disks, expected.low_disks())
        self.assertGreaterEqual(len(disks), 20)
        self.assertIn(("LONG", long_drive), [row[:2] for row in disks])

        failing = self.rows(query_text("failing_entries"))
        self.assertEqual(failing, expected.failing())
        self.assertIn(("LONG", long_outcome), [row[3:5] for row in failing])
        days = sorted({moment(line["collectedAt"]).date() for line in read_lines(fleet)})
        since = {row[5].date() for row in failing}
        self.assertLessEqual({days[0], days[-1]}, since, "failing since the first and since the latest collection")
        basic = [row for row in failing if row[2] == "HostMissing"]
        self.assertEqual(len(basic), 1)
        self.assertEqual(basic[0][1], "host_addon_basic.dll", "the library by its file name")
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
        loaders = [subprocess.Popen([os.path.join(FLEET, "load.py"), fleet], env=self.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(2)]
        outputs = [loader.communicate(timeout=LOADER_SECONDS) for loader in loaders]
        for loader, (out, err) in zip(loaders, outputs):
            self.assertEqual(loader.returncode, 0, err.decode())
        self.assertEqual(self.counts()["collections"], 60 * COLLECTIONS)
        other = self.new_database()
        self.assertEqual(self.load_into(other, "--create-schema", fleet).returncode, 0)
        self.assertEqual(self.rows(STATE), self.rows(STATE, connection=self.connect(other)))


class DifferentialRounds(FleetDatabase):
    ROUNDS = 6
    MACHINES = 60

    def test_the_state_after_a_snapshot_and_rounds_is_the_state_of_the_whole_collections(self):
        monday = datetime.datetime.now(datetime.timezone.utc)
        monday = (monday - datetime.timedelta(days=monday.weekday())).replace(hour=0, minute=0, second=0,
                                                                              microsecond=0)
        rounds = simulate.Rounds(template(), 21, start=monday + datetime.timedelta(hours=1))
        numbers = range(1, self.MACHINES + 1)
        paths, expected_changes = [], 0
        for r in range(self.ROUNDS + 1):
            path = os.path.join(work.name, "round%d.jsonl" % r)
            with open(path, "w", encoding="utf-8") as file:
                rounds.write(numbers, r, file)
            paths.append(path)
        lines = read_lines(*paths)
        differences = [line for line in lines if line["type"] in ("added", "removed", "changed")]
        kinds = {line["type"] for line in differences}
        self.assertEqual(kinds, {"added", "removed", "changed"})
        # Differential runs that write some entries and leave the others to their base, entries
        # that fail and recover, and runs that write none.
        summaries = [line for line in lines if line["type"] == "summary" and line["kind"] == "differential"]
        self.assertTrue(any(s["entries"] and s["entriesUnchanged"] for s in summaries))
        self.assertTrue(any(not s["entries"] and s["entriesFailed"] for s in summaries))
        written = [line for line in lines if line["type"] == "entry" and line["collectedAt"] != lines[0]["collectedAt"]]
        self.assertEqual({line["succeeded"] for line in written if line["collectedAt"] in
                          {s["collectedAt"] for s in summaries}}, {True, False})
        for line in differences:
            expected_changes += (line["before"]["records"] if line["type"] == "removed" else
                                 sum(1 for _ in walk(line["record"])) if line["type"] == "added" else 1)
        self.assertLoaded(self.load(*paths), self.MACHINES * (self.ROUNDS + 1))

        # Every round as whole collections: the same state, the same entries, failing since the
        # same collections, and the same failures in the log of each run.
        whole = self.new_database()
        full = os.path.join(work.name, "whole.jsonl")
        with open(full, "w", encoding="utf-8") as file:
            for r in range(self.ROUNDS + 1):
                rounds.write(numbers, r, file, snapshot=True)
        run = self.load_into(whole, "--create-schema", full)
        self.assertEqual(run.returncode, 0, run.stderr)
        whole = self.connect(whole)
        self.addCleanup(whole.close)
        state = self.rows(STATE)
        self.assertGreater(len(state), self.MACHINES * 400)
        self.assertEqual(state, self.rows(STATE, connection=whole))
        for query in (ENTRIES, FAILING, FAILED_IN_RUNS):
            self.assertEqual(self.rows(query), self.rows(query, connection=whole))
        # The answers' tables that the loader keeps through the rounds: what the whole collections say.
        expected = Oracle(read_lines(full))
        self.assertEqual(self.rows(query_text("windows_builds")), expected.builds())
        self.assertEqual(self.rows(query_text("low_free_disk")), expected.low_disks())
        self.assertEqual(self.rows(query_text("failing_entries")), expected.failing())
        since = {row[5] for row in self.rows(FAILING)}
        self.assertGreater(len(since), 2, "failing since the snapshot and since later rounds")
        self.assertStateNumbers()
        self.assertEqual(self.rows("SELECT count(*) FROM changes")[0][0], expected_changes)

        # What changed on one machine since Monday: its differences, each record once.
        machine = "PC-00007"
        text = query_text("changed_since_monday").replace(":'machine'", "%(machine)s")
        changes = self.rows(text, {"machine": machine})
        mine = [line for line in differences if line["machine"] == machine]
        self.assertGreaterEqual(len(changes), len(mine))
        self.assertEqual([row[0] for row in changes], sorted(row[0] for row in changes))
        self.assertEqual({row[4] for row in changes}, {line["type"] for line in mine})
        builds = self.rows(query_text("windows_builds"))
        self.assertEqual(sum(row[2] for row in builds), self.MACHINES)

    def test_the_rounds_follow_the_rule_of_differential_lines(self):
        rounds = simulate.Rounds(template(), 8)

        def outcome(entry):
            return tuple(entry[name] for name in ("position", "category", "entry", "outcome", "succeeded", "records"))

        for number in range(1, 30):
            before = tops(rounds.full(number, 0))
            base_entries = [line for line in map(json.loads, rounds.full(number, 0)) if line["type"] == "entry"]
            for r in range(1, 5):
                lines, _ = rounds.lines(number, r)
                after = tops(rounds.full(number, r))
                found = {}
                for line in map(json.loads, lines):
                    if line["type"] in ("added", "removed", "changed"):
                        found.setdefault(line["category"], []).append((line["type"], line))
                for category in set(before) | set(after):
                    self.assertEqual(simulate.rebuild(before.get(category, []), found.get(category, [])),
                                     after.get(category, []))
                # The entries: those written, and the base's for the others (times aside).
                entries = {line["position"]: line for line in base_entries}
                written = [line for line in map(json.loads, lines) if line["type"] == "entry"]
                entries.update((line["position"], line) for line in written)
                full_entries = [line for line in map(json.loads, rounds.full(number, r)) if line["type"] == "entry"]
                self.assertEqual([outcome(line) for _, line in sorted(entries.items())],
                                 [outcome(line) for line in full_entries])
                summary = json.loads(lines[-1])
                self.assertEqual((summary["entries"], summary["entriesUnchanged"]),
                                 (len(written), len(full_entries) - len(written)))
                self.assertTrue(all(outcome(line) != outcome(base) for line in written
                                    for base in base_entries if base["position"] == line["position"]))
                before, base_entries = after, full_entries

    def test_a_differential_collection_that_does_not_fit_its_base_refuses_only_itself(self):
        rounds = simulate.Rounds(template(), 4)
        snapshot = [json.loads(t) for t in rounds.lines(1, 0)[0]]
        first = [json.loads(t) for t in rounds.lines(1, 1)[0]]
        self.assertLoaded(self.load(write_lines("base.jsonl", dumped(snapshot))), 1)
        cases = []
        # No base loaded: a machine that has none.
        cases.append(("its base collection is not loaded", as_machine(first, "OTHER", "other-id")))
        # A changed value that the base holds otherwise.
        wrong = json.loads(json.dumps(first))
        changed = next(line for line in wrong if line["type"] == "changed")
        changed["before"]["value"] = "not what the base holds"
        cases.append(("it changes %s, which its base holds otherwise" % "/".join(changed["path"]), wrong))
        # Entries: one written at a position where its base ran another, and a count of
        # unchanged entries that its base does not have.
        base_entries = [line for line in snapshot if line["type"] == "entry"]
        self.assertEqual(first[-1]["entriesUnchanged"], len(base_entries))
        moved = as_machine(first, first[0]["machine"], first[0]["machineId"])
        entry = dict(base_entries[2], position=3, collectedAt=first[0]["collectedAt"])
        moved[-1].update(entries=1, entriesUnchanged=len(base_entries) - 1)
        cases.append(("its entry line at position 3 (%s, %s, %s) is not the entry its base ran there"
                      % (entry["category"], entry["library"], entry["entry"]), moved[:-1] + [entry] + moved[-1:]))
        miscounted = as_machine(first, first[0]["machine"], first[0]["machineId"])
        miscounted[-1].update(entriesUnchanged=len(base_entries) - 1)
        cases.append(("it counts %d entries as unchanged, and its base ran %d of which it wrote 0"
                      % (len(base_entries) - 1, len(base_entries)), miscounted))
        for reason, lines in cases:
            with self.subTest(reason):
                run = self.load(write_lines("misfit.jsonl", dumped(lines) + dumped(first)))
                self.assertEqual(run.returncode, 1)
                self.assertEqual(run.stderr.decode(), "load: %s at %s: not loaded: %s\n"
                                 % (lines[0]["machine"], lines[0]["collectedAt"], reason))
                self.assertIn(b"1 collection(s) loaded", run.stdout)
                self.execute("TRUNCATE machines, state, changes, collections, failing_entries, machine_entries")
                self.assertLoaded(self.load(write_lines("snapshot.jsonl", dumped(snapshot))), 1)
        # An entry registered after the base's ran is new: written after them, and kept.
        added = as_machine(first, first[0]["machine"], first[0]["machineId"])
        new_entry = dict(base_entries[1], position=len(base_entries), entry="GetMoreInfo", outcome="crashed",
                         succeeded=False, records=0, collectedAt=first[0]["collectedAt"])
        added[-1].update(entries=1, entriesFailed=added[-1]["entriesFailed"] + 1)
        self.assertLoaded(self.load(write_lines("added.jsonl", dumped(added[:-1] + [new_entry] + added[-1:]))), 1)
        self.assertEqual(self.rows("SELECT me.position, f.outcome FROM failing_entries f JOIN entries e ON e.id ="
                                   " f.entry JOIN machine_entries me ON me.entry = e.id WHERE e.entry ="
                                   " 'GetMoreInfo'"), [(len(base_entries), "crashed")])
        self.assertEqual(self.rows("SELECT count(*) FROM machine_entries")[0][0], len(base_entries) + 1)
        self.execute("TRUNCATE machines, state, changes, collections, failing_entries, machine_entries")
        self.assertLoaded(self.load(write_lines("snapshot.jsonl", dumped(snapshot))), 1)
        # A host that writes every entry of a differential run and no count of unchanged ones: its
        # entries are all that ran, and replace the base's.
        every = [line for line in first if line["type"] != "entry"]
        failing = dict(base_entries[4], collectedAt=first[0]["collectedAt"], outcome="timed out after 60 s",
                       succeeded=False, records=0)
        every[-1:] = [dict(line, collectedAt=first[0]["collectedAt"]) for line in base_entries[:4]] + [failing] + [
            dict(line, collectedAt=first[0]["collectedAt"]) for line in base_entries[5:]] + [
            dict(every[-1], entries=len(base_entries), entriesFailed=1)]
        del every[-1]["entriesUnchanged"]
        self.assertLoaded(self.load(write_lines("every.jsonl", dumped(every))), 1)
        failed = sorted((line["entry"], line["outcome"]) for line in every if line["type"] == "entry"
                        and not line["succeeded"])
        self.assertIn((failing["entry"], "timed out after 60 s"), failed)
        self.assertEqual(self.rows("SELECT e.entry, f.outcome FROM failing_entries f JOIN entries e ON e.id = f.entry"
                                   " ORDER BY 1, 2"), failed)
        self.assertEqual(self.rows("SELECT count(*), count(*) FILTER (WHERE NOT succeeded) FROM machine_entries"),
                         [(len(base_entries), len(failed))])
        self.execute("TRUNCATE machines, state, changes, collections, failing_entries, machine_entries")
        # A newer snapshot set the state: a differential against the older one no longer fits.
        self.execute("DELETE FROM machines")
        self.execute("DELETE FROM state")
        self.execute("DELETE FROM collections")
        later = as_machine(snapshot, snapshot[0]["machine"], snapshot[0]["machineId"], first[0]["collectedAt"])
        run = self.load(write_lines("later.jsonl", dumped(snapshot) + dumped(later) +
                                    dumped(as_machine(first, first[0]["machine"], first[0]["machineId"],
                                                      "2026-03-02T06:30:00.000Z"))))
        self.assertEqual(run.returncode, 1)
        self.assertRegex(run.stderr.decode(), r"not loaded: the state of category \w+ is the collection's at %s, not"
                         r" its base's\n$" % first[0]["collectedAt"].replace(".", r"\."))


def walk(record):
    stack = [record]
    while stack:
        node = stack.pop()
        yield node
        stack.extend(node["children"])


def tops(lines):
    found = {}
    for line in map(json.loads, lines):
        if line["type"] == "record":
            found.setdefault(line["category"], []).append(line["record"])
    return found


class AgentLines(FleetDatabase):
    def test_the_agents_lines_give_what_each_of_its_runs_whole_gives(self):
        folder = os.path.join(collections_folder, "agent-lines")
        runs = sorted((name for name in os.listdir(folder) if name.startswith("run-")),
                      key=lambda name: int(name[4:-6]))
        lines = read_lines(os.path.join(folder, "lines.jsonl"))
        summaries = [line for line in lines if line["type"] == "summary"]
        self.assertEqual(len(summaries), len(runs))
        differential = [summary for summary in summaries if summary["kind"] == "differential"]
        self.assertTrue(differential)
        self.assertTrue(all(summary["entriesUnchanged"] for summary in differential))
        self.assertTrue(any(summary["entries"] for summary in differential), "an entry that changed is written")
        self.assertLoaded(self.load(os.path.join(folder, "lines.jsonl")), len(runs))
        whole = self.new_database()
        run = self.load_into(whole, "--create-schema", *[os.path.join(folder, name) for name in runs])
        self.assertEqual(run.returncode, 0, run.stderr)
        whole = self.connect(whole)
        self.addCleanup(whole.close)
        for query in (STATE, ENTRIES, FAILING, FAILED_IN_RUNS):
            self.assertEqual(self.rows(query), self.rows(query, connection=whole))
        self.assertTrue(self.rows(FAILING), "the entry that crashes every run fails")


class CategoriesAndMachines(FleetDatabase):
    def test_a_collection_of_some_categories_leaves_the_others(self):
        for version in (1, 2):
            with self.subTest(format_version=version):
                self.execute("TRUNCATE machines, state, changes, collections, failing_entries, machine_entries")
                lines = sample_lines()
                next_day = simulate.at_text(moment(lines[0]["collectedAt"]) + datetime.timedelta(days=1))
                later = as_machine(lines, "PART", "part-id" if version == 2 else None, next_day)
                for line in later:
                    if line["type"] == "record" and line["category"] == "Windows":
                        line["record"]["value"] = "Microsoft Windows 11"
                partial = only_categories(later, {"Windows"})
                both = as_machine(lines, "PART", "part-id" if version == 2 else None) + partial
                texts = dumped(both) if version == 2 else [simulate.as_format_1(t) for t in dumped(both)]
                self.assertLoaded(self.load(write_lines("part.jsonl", texts)), 2)
                values = dict(self.rows("SELECT category, value FROM current_values WHERE cardinality(path) = 1"
                                        " AND occurrences = '{1}' AND category IN ('Windows', 'Disk')"))
                self.assertEqual(values["Windows"], "Microsoft Windows 11")
                self.assertIn("Disk", values, "the Disk state stays")
                self.assertEqual(len(self.rows("SELECT * FROM state")), sum(
                    sum(1 for _ in walk(line["record"])) for line in lines if line["type"] == "record"))
                self.assertEqual(self.rows("SELECT count(*) FROM changes")[0][0], 1)
                self.assertStateNumbers()

    def test_a_machine_is_its_machine_id_and_its_name_may_change(self):
        lines = sample_lines()
        renamed = as_machine(lines, "NEW-NAME", "id-1", "2026-03-04T06:00:00.000Z")
        first = as_machine(lines, "OLD-NAME", "id-1", "2026-03-03T06:00:00.000Z")
        other = as_machine(lines, "OLD-NAME", "id-2", "2026-03-03T06:00:00.000Z")
        # Format 1 knows the machine by its name: a machine named so that reports an id later is it.
        by_name = [simulate.as_format_1(t) for t in dumped(as_machine(lines, "BY-NAME", None,
                                                                       "2026-03-01T06:00:00.000Z"))]
        adopted = as_machine(lines, "BY-NAME", "id-3", "2026-03-02T06:00:00.000Z")
        run = self.load(write_lines("names.jsonl", dumped(renamed) + dumped(first) + dumped(other) + by_name +
                                    dumped(adopted)))
        self.assertLoaded(run, 5)
        self.assertEqual(self.rows("SELECT machine_id, name FROM machines ORDER BY machine_id"),
                         [("id-1", "NEW-NAME"), ("id-2", "OLD-NAME"), ("id-3", "BY-NAME")])
        self.assertEqual(self.rows("SELECT m.machine_id, c.machine_name FROM collections c JOIN machines m ON m.id ="
                                   " c.machine WHERE m.machine_id = 'id-1' ORDER BY c.collected_at"),
                         [("id-1", "OLD-NAME"), ("id-1", "NEW-NAME")])


class RefusedLines(FleetDatabase):
    def test_cut_short_and_bad_lines_are_said_and_leave_the_rest_loaded(self):
        sample = sample_lines()
        whole = dumped(as_machine(sample, "WHOLE"))
        cut = dumped(as_machine(sample[:-1], "CUT"))
        short = dumped(as_machine(sample[:3] + sample[-1:], "SHORT"))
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

    def test_each_bad_input_refuses_only_its_collection_with_its_reason(self):
        sample = sample_lines()

        def with_summary(**fields):
            return sample[:-1] + [dict(sample[-1], **fields)]

        def with_entry(**fields):
            index = next(i for i, line in enumerate(sample) if line["type"] == "entry")
            return sample[:index] + [dict(sample[index], **fields)] + sample[index + 1:]

        record = next(line for line in sample if line["type"] == "record")
        cases = [
            ("now", None, 'collectedAt "now" is not a time of ISO 8601 with Z or an offset'),
            ("infinity", None, 'collectedAt "infinity" is not a time of ISO 8601 with Z or an offset'),
            ("-infinity", None, 'collectedAt "-infinity" is not a time of ISO 8601 with Z or an offset'),
            ("today", None, 'collectedAt "today" is not a time of ISO 8601 with Z or an offset'),
            ("epoch", None, 'collectedAt "epoch" is not a time of ISO 8601 with Z or an offset'),
            ("2026-03-02T06:00:00", None, 'collectedAt "2026-03-02T06:00:00" is not a time of ISO 8601 with Z or an'
                                          ' offset'),
            ("2026-02-30T06:00:00Z", None, 'collectedAt "2026-02-30T06:00:00Z" is not a time that exists'),
        ]
        lines, expected = [], []
        for number, (time_text, _, reason) in enumerate(cases):
            lines += [json.dumps(dict(line, machine="T%d" % number, collectedAt=time_text)) + "\n" for line in sample]
            expected.append(reason)
        field_cases = [
            ("NAN", with_entry(milliseconds="@NaN"), "holds NaN, which is no number"),
            ("INF", with_summary(durationMs="@Infinity"), "holds Infinity, which is no number"),
            ("HUGE", with_summary(durationMs="@1e999"), "summary 'durationMs' is a number, not a finite number"),
            ("NEGATIVE", sample[:1] + [dict(record, position=-1)] + sample[2:], "record 'position' is -1, not from 0"),
            ("ATTRIBUTES", with_entry(position=2**31), "entry 'position' is 2147483648, not from 0 to 2147483647"),
            ("SURROGATE", with_entry(description="@half"),
             "holds an escape of half a surrogate pair (\\ud800 to \\udfff alone), which is no text"),
        ]
        for machine, collection, reason in field_cases:
            for line in collection:
                text = json.dumps(dict(line, machine=machine))
                for constant in ("NaN", "Infinity", "1e999"):
                    text = text.replace('"@%s"' % constant, constant)
                text = text.replace('"@half"', '"a \\uDC01 b"')
                lines.append(text + "\n")
        # A summary line given twice: the collection is taken once, the second summary refused.
        twice = dumped(as_machine(sample, "TWICE"))
        lines += twice + twice[-1:]
        lines += dumped(as_machine(sample, "HEALTHY"))
        run = self.load(write_lines("refused.jsonl", lines))
        self.assertEqual(run.returncode, 1)
        problems = run.stderr.decode().splitlines()
        for reason in expected + [reason for _, _, reason in field_cases]:
            self.assertTrue(any(reason in problem for problem in problems), (reason, problems))
        self.assertEqual(sum("a second summary line of the collection" in problem for problem in problems), 1)
        self.assertEqual(sorted(row[0] for row in self.rows("SELECT name FROM machines")), ["HEALTHY", "TWICE"])
        self.assertEqual(self.rows("SELECT count(*) FROM collections")[0][0], 2)
        self.assertIn(b"2 collection(s) loaded", run.stdout)

    def test_a_line_longer_than_the_limit_refuses_its_collection_and_the_next_is_loaded(self):
        sample = sample_lines()
        big = json.loads(json.dumps(sample[0]))
        big["record"]["children"] = [{"name": "child", "value": "x" * 100, "attributes": 0, "children": []}] * 30000
        lines = dumped([dict(big, machine="BIG")] + as_machine(sample[1:], "BIG")) + dumped(
            as_machine(sample, "HEALTHY"))
        path = write_lines("big.jsonl", lines)
        run = self.load("--max-line-mb", "1", path)
        self.assertEqual(run.returncode, 1)
        size = len(lines[0]) - 1
        self.assertEqual(run.stderr.decode().splitlines(), [
            "load: BIG at %s: not loaded: a line of %d bytes, longer than the loader's limit of 1048576 (%s:1)"
            % (sample[0]["collectedAt"], size, path)])
        self.assertEqual(self.rows("SELECT name FROM machines"), [("HEALTHY",)])

    def test_a_statement_the_database_refuses_refuses_only_its_collection(self):
        self.execute("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                     " RAISE EXCEPTION 'refused by the test'; END $$")
        self.execute("CREATE TRIGGER refuse BEFORE INSERT ON collections FOR EACH ROW"
                     " WHEN (NEW.machine_name = 'REFUSED') EXECUTE FUNCTION refuse()")
        sample = sample_lines()
        lines = dumped(as_machine(sample, "KEPT-1") + as_machine(sample, "REFUSED") + as_machine(sample, "KEPT-2"))
        run = self.load(write_lines("refused.jsonl", lines))
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr.decode(), "load: REFUSED at %s: not loaded: refused by the test\n"
                         % sample[0]["collectedAt"])
        self.assertEqual(sorted(self.rows("SELECT name FROM machines")), [("KEPT-1",), ("KEPT-2",)])
        self.assertEqual(self.rows("SELECT count(DISTINCT machine) FROM state")[0][0], 2)

    def test_a_lock_timeout_refuses_the_collection_and_a_lost_database_ends_the_loader(self):
        sample = sample_lines()
        self.assertLoaded(self.load(write_lines("first.jsonl", dumped(as_machine(sample, "LOCKED")))), 1)
        later = dumped(as_machine(sample, "LOCKED", at="2026-03-09T06:00:00.000Z") + as_machine(sample, "FREE"))
        holder = self.connect(self.database)
        holder.autocommit = False
        holder.cursor().execute("SELECT * FROM machines WHERE name = 'LOCKED' FOR UPDATE")
        try:
            run = self.load(write_lines("later.jsonl", later),
                            env=dict(self.env, PGOPTIONS="-c lock_timeout=300"))
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stderr.decode(), "load: LOCKED at 2026-03-09T06:00:00.000Z: not loaded: canceling"
                             " statement due to lock timeout\n")
            self.assertIn(b"1 collection(s) loaded", run.stdout)
            # Without a lock timeout the loader waits; its connection ended meanwhile is exit 2.
            loader = subprocess.Popen([os.path.join(FLEET, "load.py"), write_lines("wait.jsonl", later[:len(sample)])],
                                      env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                deadline = time.monotonic() + 60
                while time.monotonic() < deadline:
                    waiting = self.rows("SELECT pid FROM pg_stat_activity WHERE datname = %s AND wait_event_type ="
                                        " 'Lock'", (self.database,))
                    if waiting:
                        break
                    time.sleep(0.05)
                self.assertTrue(waiting, "the loader did not wait for the lock")
                self.execute("SELECT pg_terminate_backend(%s)", (waiting[0][0],))
                out, err = loader.communicate(timeout=LOADER_SECONDS)
            finally:
                if loader.poll() is None:
                    loader.kill()
                    loader.wait()
            self.assertEqual(loader.returncode, 2, err)
            self.assertRegex(err.decode(), r"^load: lost the database: ")
        finally:
            holder.rollback()
            holder.close()

    def test_texts_with_nul_are_stored_with_a_replacement_and_said(self):
        sample = as_machine(sample_lines(), "NUL")
        record = json.loads(json.dumps(sample[0]))
        # The name: an escape that is text, and what a path's array and COPY's text must escape.
        name = 'C:\\u0000 is "text", {with}\ta tab\nand a line'
        record["record"] = dict(record["record"], value="before\u0000after", name=name)
        run = self.load(write_lines("nul.jsonl", dumped([record] + sample[1:])))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr.decode(), "load: NUL at %s: texts held U+0000, which the database cannot hold:"
                         " stored as U+FFFD\n" % sample[0]["collectedAt"])
        self.assertEqual(self.rows("SELECT path, value FROM current_values WHERE category = %s AND path[1] = %s"
                                   " AND cardinality(path) = 1", (sample[0]["category"], name)),
                         [([name], "before\ufffdafter")])
        self.assertEqual(self.rows("SELECT count(*) FROM current_values WHERE path[1] = %s AND cardinality(path) = 2",
                                   (name,))[0][0], len(record["record"]["children"]))

    def test_a_record_nested_too_deeply_is_said_with_its_line(self):
        sample = as_machine(sample_lines(), "DEEP")
        # Written as text: Python's own JSON writer cannot nest this deep either.
        deep = ('{"name": "level", "value": "", "attributes": 0, "children": [' * 5000 +
                '{"name": "level", "value": "", "attributes": 0, "children": []}' + "]}" * 5000)
        lines = [json.dumps(dict(sample[0], record="@")).replace('"record": "@"', '"record": ' + deep) + "\n"]
        path = write_lines("deep.jsonl", lines + dumped(sample[1:]))
        run = self.load(path)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr.decode().splitlines(), [
            "load: %s:1: nested too deeply to load" % path,
            "load: DEEP at %s: not loaded: %d record lines of %d" % (sample[0]["collectedAt"],
                                                                     sample[-1]["records"] - 1, sample[-1]["records"]),
        ])
        self.assertEqual(self.counts()["collections"], 0)

    def test_what_the_loader_says_about_its_files_and_its_database(self):
        missing = os.path.join(work.name, "nofile.jsonl")
        run = self.load(missing)
        self.assertEqual((run.returncode, run.stderr.decode()),
                         (2, "load: cannot read %s: No such file or directory\n" % missing))
        empty = self.new_database()
        run = self.load_into(empty, real_lines("samples"))
        self.assertEqual((run.returncode, run.stderr.decode()),
                         (2, "load: the database has no fleet schema: run load.py --create-schema once\n"))
        # The schema of an earlier loader, which lacks what this one writes.
        older = self.new_database()
        self.assertEqual(self.load_into(older, "--create-schema", stdin=b"").returncode, 0)
        connection = self.connect(older)
        connection.cursor().execute("ALTER TABLE collections DROP COLUMN entries_unchanged")
        connection.close()
        run = self.load_into(older, "--create-schema", real_lines("samples"))
        self.assertEqual((run.returncode, run.stderr.decode()),
                         (2, "load: the database holds an older fleet schema, which this loader does not read: load"
                             " into a new database\n"))
        # One whose failing entries were loaded before entry_failures was kept: --create-schema fills it.
        earlier = self.new_database()
        self.assertEqual(self.load_into(earlier, "--create-schema", real_lines("partial")).returncode, 0)
        connection = self.connect(earlier)
        self.addCleanup(connection.close)
        answer = self.rows(query_text("failing_entries"), connection=connection)
        self.assertTrue(answer)
        connection.cursor().execute("DROP TABLE entry_failures")
        run = self.load_into(earlier, real_lines("samples"))
        self.assertIn("older fleet schema", run.stderr.decode())
        self.assertEqual(self.load_into(earlier, "--create-schema", stdin=b"").returncode, 0)
        self.assertEqual(self.rows(query_text("failing_entries"), connection=connection), answer)
        run = subprocess.run(["/usr/bin/python3", os.path.join(FLEET, "load.py"), "--help"], capture_output=True,
                             timeout=60)
        self.assertEqual(run.returncode, 0)


class Retention(FleetDatabase):
    def test_dropping_the_months_before_a_time_drops_their_history_and_log(self):
        sample = sample_lines()
        lines = []
        for month, value in ((1, "a"), (2, "b"), (3, "c")):
            collection = as_machine(sample, "KEEP", "keep-id", "2026-%02d-15T06:00:00.000Z" % month)
            collection[0] = json.loads(json.dumps(collection[0]))
            collection[0]["record"]["value"] = value
            lines += collection
        self.assertLoaded(self.load(write_lines("months.jsonl", dumped(lines))), 3)
        self.assertEqual(self.rows("SELECT count(*) FROM changes")[0][0], 2)
        dropped = self.rows("SELECT drop_history_before('2026-03-01T00:00:00Z')")
        self.assertEqual(sorted(row[0] for row in dropped),
                         ["changes_2026_01", "changes_2026_02", "collections_2026_01", "collections_2026_02"])
        self.assertEqual(self.rows("SELECT at FROM changes"), [(moment("2026-03-15T06:00:00.000Z"),)])
        self.assertEqual(self.rows("SELECT count(*) FROM collections")[0][0], 1)
        self.assertEqual(self.rows("SELECT value FROM current_values WHERE machine = 'KEEP' AND path = %s",
                                   ([sample[0]["record"]["name"]],)), [("c",)])


class Readme(unittest.TestCase):
    def test_the_readme_shows_each_example_query_as_it_is(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as file:
            readme = file.read()
        for name in QUERIES:
            self.assertTrue(query_text(name) in readme, "the README does not show fleet/queries/%s.sql" % name)


class Oracle:
    """The answers of the example queries, worked out from the lines alone (whole collections)."""

    def __init__(self, lines):
        self.collections = {}
        for line in lines:
            key = (line.get("machineId") or line["machine"], line["collectedAt"])
            self.collections.setdefault(key, []).append(line)
        self.latest = {}
        for machine, at in self.collections:
            if machine not in self.latest or moment(at) > moment(self.latest[machine]):
                self.latest[machine] = at
        self.real_machine = lines[-1]["machine"]

    def name(self, machine):
        return self.collections[(machine, self.latest[machine])][0]["machine"]

    def latest_lines(self):
        for machine, at in sorted(self.latest.items()):
            yield self.name(machine), self.collections[(machine, at)]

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
        """Per machine and entry, its runs in the order of the collections: failing when its
        latest run failed, since the first failure after its last success."""
        rows = []
        for machine in self.latest:
            history = sorted((moment(at), lines) for (name, at), lines in self.collections.items() if name == machine)
            runs = {}
            for at, lines in history:
                ran = {}
                for e in lines:
                    if e["type"] == "entry":
                        key = (e["category"], e["library"].replace("\\", "/").split("/")[-1], e["entry"])
                        ran.setdefault(key, set())
                        if not e["succeeded"]:
                            ran[key].add(e["outcome"])
                for key, outcomes in ran.items():
                    runs.setdefault(key, []).append((at, "; ".join(sorted(outcomes)) if outcomes else None))
            for key, history_of_key in runs.items():
                if history_of_key[-1][1] is None:
                    continue
                successes = [at for at, outcome in history_of_key if outcome is None]
                streak = [(at, outcome) for at, outcome in history_of_key
                          if outcome and (not successes or at > max(successes))]
                rows.append(key + (self.name(machine), streak[-1][1], streak[0][0]))
        return sorted(rows, key=lambda row: (row[0], row[1], row[2], row[5], row[3]))


if __name__ == "__main__":
    collections_folder = sys.argv.pop(1)
    unittest.main(verbosity=2)
