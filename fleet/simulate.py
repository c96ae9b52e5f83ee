#!/usr/bin/python3
"""A simulated fleet for the fleet tests and the benchmark: the JSON lines of a real collection
of veldrask-host, renamed as many machines (each with a machineId of its own), with the values
that change between collections made to change: the Windows version and build (an occasional
upgrade), the size and free space of each drive, the memory available and the processor's load,
a process that starts or ends now and then, and add-on entries that fail in some collections
(their records then missing, the summary saying so). Written as snapshots (every collection
whole) or as an agent writes them: a first snapshot, then differential rounds that carry only
the differences against the round before, found by the matching of veldrask-host's diff, and
only the entries whose outcome changed. The lines of a few machines at a time are interleaved,
as a shipper that merges them sends them.

    simulate.py TEMPLATE.jsonl --machines 500 --collections 3 --seed 1 > fleet.jsonl
    simulate.py TEMPLATE.jsonl --machines 500 --rounds 10 > rounds.jsonl
"""

import argparse
import datetime
import json
import random
import sys

from fleetlines import library_name

BUILDS = (("Microsoft Windows 7", "6.1", "7601"), ("Microsoft Windows 10", "10.0", "19045"),
          ("Microsoft Windows 11", "10.0", "22631"), ("Microsoft Windows 11", "10.0", "26100"),
          ("Microsoft Windows Server 2019", "10.0", "17763"))
DRIVE_SIZES = (128 * 10**9, 256 * 10**9, 512 * 10**9, 10**12, 2 * 10**12)
# Outcomes as the host writes them for entries that failed.
FAILURES = ("crashed: access violation (0xC0000005)", "timed out after 60 s",
            "load failed: Module not found. (code 126)")
START = datetime.datetime(2026, 3, 2, 6, 0, tzinfo=datetime.timezone.utc)
ROUND = datetime.timedelta(minutes=15)
# The share of machines whose build changes in a round, and that start or end a process.
UPGRADES_PER_ROUND = 0.005
PROCESS_CHANGES_PER_ROUND = 0.1
# The share of machines of the rounds with an entry that fails in every round, and with one that
# fails now and then (in that share of the rounds).
FAILING_IN_ROUNDS = 0.05
FLAKY_IN_ROUNDS = 0.1
FLAKY_ROUNDS = 0.3
# Private-use characters, which no collection holds.
MACHINE_PLACEHOLDER = "\ue000machine\ue000"
ID_PLACEHOLDER = "\ue000machineId\ue000"
TIME_PLACEHOLDER = "\ue000collectedAt\ue000"
VARIED = ("Windows", "Computer", "Disk")


def dumps(line):
    return json.dumps(line, ensure_ascii=False) + "\n"


def at_text(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (moment.microsecond // 1000)


def read_template(path):
    """The lines of the first collection in a file of JSON lines: (records, entries, summary),
    as lines of format version 2 whatever the file's."""
    records, entries = [], []
    with open(path, encoding="utf-8") as file:
        for text in file:
            line = json.loads(text)
            if line["type"] == "summary":
                return as_format_2(records, entries, line)
            (records if line["type"] == "record" else entries).append(line)
    raise ValueError("%s holds no whole collection" % path)


def as_format_2(records, entries, summary):
    if summary["formatVersion"] >= 2:
        return records, entries, summary
    for line in records + entries + [summary]:
        line["formatVersion"] = 2
        line["machineId"] = None
    for entry in entries:
        entry["libraryPath"] = entry["library"]
        entry["library"] = library_name(entry["library"])
    names = []
    for entry in sorted(entries, key=lambda e: e["position"]):
        if entry["category"] not in names:
            names.append(entry["category"])
    names.extend(c for c in dict.fromkeys(r["category"] for r in records) if c not in names)
    summary.update(kind="snapshot", baseCollectedAt=None, schedule=None, categoryNames=names,
                   added=0, removed=0, changed=0)
    return records, entries, summary


def head(line, kind, name, machine_id, at):
    """A line's fields in the order every line begins with them."""
    result = {"type": kind, "formatVersion": 2, "machine": name, "machineId": machine_id, "collectedAt": at}
    result.update((key, value) for key, value in line.items() if key not in result)
    return result


def as_format_1(text):
    """A line of format 2 as format 1 writes it."""
    line = json.loads(text)
    line["formatVersion"] = 1
    line.pop("machineId", None)
    if line["type"] == "entry":
        line["library"] = line.pop("libraryPath")
    elif line["type"] == "summary":
        for name in ("kind", "baseCollectedAt", "schedule", "categoryNames", "added", "removed", "changed"):
            line.pop(name, None)
    return dumps(line)


def failure_pattern(rng, collections):
    """Per collection, whether the machine's failing entry fails there (None: no entry fails)."""
    roll = rng.random()
    if roll < 0.80 or collections < 2:
        return None
    if roll < 0.86:
        return [True] * collections                      # failing since the first collection
    if roll < 0.92:
        return [False] * (collections - 1) + [True]      # failing since the latest
    if roll < 0.96:
        return [True] + [False] * (collections - 2) + [True]  # failed, recovered, failing again
    return [True] + [False] * (collections - 1)          # failed once, recovered


def occurrences(children):
    seen = {}
    result = []
    for child in children:
        seen[child["name"]] = seen.get(child["name"], 0) + 1
        result.append(seen[child["name"]])
    return result


def count(record):
    total, stack = 0, [record]
    while stack:
        node = stack.pop()
        total += 1
        stack.extend(node["children"])
    return total


def _pairs(old, new):
    """The siblings of both lists paired by name and occurrence: those of old in their order
    (with their partner's index in new, or None), then the indexes only in new. A partner
    before one already taken is no partner: its record moved (removed, then added)."""
    new_index = {(child["name"], k): i for i, (child, k) in enumerate(zip(new, occurrences(new)))}
    pairs, taken, last = [], set(), -1
    for child, k in zip(old, occurrences(old)):
        i = new_index.get((child["name"], k))
        if i is not None and i > last:
            last = i
            taken.add(i)
            pairs.append((child, k, i))
        else:
            pairs.append((child, k, None))
    added = [i for i in range(len(new)) if i not in taken]
    return pairs, added


def differences(category, class_id, before, after, orders=None):
    """The lines of the differences between two lists of sibling records (a category's top
    records, whose entry orders are in orders) as the agent writes them: by the length of their
    path, and within one length in the order veldrask-host's diff finds them (depth first, each
    record of before in its order, removed, or changed and then what is below it, then the
    records only in after). Each line: (type, fields)."""
    lines = []
    new_occurrences = occurrences(after)
    pairs, added = _pairs(before, after)
    # One frame per sibling list: path, occurrences, the pairs, the added indexes, the new list
    # and its occurrences, the orders, and how far it is done.
    stack = [[(), (), pairs, added, after, new_occurrences, orders, 0]]
    while stack:
        frame = stack[-1]
        path, occ, pairs, added, new, new_occ, new_orders, done = frame
        if done < len(pairs):
            frame[7] += 1
            child, k, i = pairs[done]
            here, here_occ = list(path + (child["name"],)), list(occ + (k,))
            base = {"category": category, "classId": class_id, "path": here, "occurrences": here_occ}
            if i is None:
                lines.append(("removed", dict(base, before={"value": child["value"], "attributes": child["attributes"],
                                                            "records": count(child)})))
                continue
            partner = new[i]
            if partner["value"] != child["value"] or partner["attributes"] != child["attributes"]:
                lines.append(("changed", dict(base, before={"value": child["value"], "attributes": child["attributes"]},
                                              after={"value": partner["value"], "attributes": partner["attributes"]})))
            if child["children"] or partner["children"]:
                below, below_added = _pairs(child["children"], partner["children"])
                stack.append([tuple(here), tuple(here_occ), below, below_added, partner["children"],
                              occurrences(partner["children"]), None, 0])
            continue
        stack.pop()
        for i in added:
            child = new[i]
            lines.append(("added", {"category": category, "classId": class_id, "path": list(path + (child["name"],)),
                                    "occurrences": list(occ + (new_occ[i],)), "index": i,
                                    "order": new_orders[i] if new_orders else None, "record": child}))
    # The lines by the length of their path, each length in the order found.
    lines.sort(key=lambda item: len(item[1]["path"]))
    return lines


def rebuild(before, lines):
    """What the rule of differential lines makes of a category's top records: every removed
    subtree deleted, every changed record set, then every added record inserted at its index,
    in the order of the lines. Paths name the records of the base (an added record's parent is
    one the base holds), so each is found there before anything changes."""
    tops = json.loads(json.dumps(before))

    def find(path, occ):
        siblings, node = tops, None
        for name, k in zip(path, occ):
            node = [child for child in siblings if child["name"] == name][k - 1]
            siblings = node["children"]
        return node

    def siblings_of(path, occ):
        return tops if len(path) == 1 else find(path[:-1], occ[:-1])["children"]

    found = [(kind, fields, find(fields["path"], fields["occurrences"]) if kind != "added" else None,
              siblings_of(fields["path"], fields["occurrences"])) for kind, fields in lines]
    for kind, fields, node, siblings in found:
        if kind == "removed":
            siblings[:] = [child for child in siblings if child is not node]
        elif kind == "changed":
            node["value"], node["attributes"] = fields["after"]["value"], fields["after"]["attributes"]
    for kind, fields, node, siblings in found:
        if kind == "added":
            siblings.insert(fields["index"], json.loads(json.dumps(fields["record"])))
    return tops


class Machine:
    """One simulated machine: what varies in its collections, round by round."""

    def __init__(self, fleet, number, collections):
        self.fleet = fleet
        self.number = number
        rng = self.rng = random.Random(fleet.seed * 1_000_003 + number)
        self.name = "PC-%05d" % number
        self.machine_id = "%08x-0000-4000-8000-%012x" % (fleet.seed & 0xFFFFFFFF, number)
        self.build = BUILDS.index(rng.choice(BUILDS))
        self.upgrade = rng.random() < 0.2 and collections > 1
        self.pattern = failure_pattern(rng, collections)
        self.failing = rng.choice(fleet.failable) if self.pattern else None
        self.outcome = rng.choice(FAILURES)
        self.processes = [dict(p) for p in fleet.processes]
        self.next_pid = 4000

    def vary(self, records, round_rng, upgrade):
        """The machine's top records of the varied categories, and Others' processes."""
        if upgrade:
            self.build = min(self.build + 1, len(BUILDS) - 1)
        product, version, number = BUILDS[self.build]
        varied = {}
        for index, line in self.fleet.varied.items():
            record = json.loads(json.dumps(line["record"]))
            if line["category"] == "Windows":
                record["value"] = product
                for child in record["children"]:
                    if child["name"] == "Product name":
                        child["value"] = product
                    elif child["name"] == "Version":
                        child["value"] = version
                    elif child["name"] == "Build":
                        child["value"] = number
            elif line["category"] == "Disk":
                total = round_rng.choice(DRIVE_SIZES) if index not in self.fleet.sizes else self.fleet.sizes[index]
                share = round_rng.uniform(0.005, 0.095) if round_rng.random() < 0.15 else round_rng.uniform(0.12, 0.9)
                free = int(total * share)
                for child in record["children"]:
                    if child["name"] == "Total bytes":
                        child["value"] = str(total)
                    elif child["name"] in ("Free bytes", "Available bytes"):
                        child["value"] = str(free)
            elif line["category"] == "Computer":
                for child in record["children"]:
                    if child["name"] == "Memory":
                        for value in child["children"]:
                            if value["name"] == "Physical available (bytes)":
                                value["value"] = str(round_rng.randrange(10**9, 16 * 10**9))
                            elif value["name"] == "Load (%)":
                                value["value"] = str(round_rng.randrange(100))
            else:  # the processes
                record["children"] = [dict(p) for p in self.processes]
                record["value"] = str(len(self.processes))
            varied[index] = record
        return varied

    def move_processes(self, rng):
        if rng.random() < PROCESS_CHANGES_PER_ROUND:
            if self.processes and rng.random() < 0.5:
                del self.processes[rng.randrange(len(self.processes))]
            else:
                self.next_pid += 4
                self.processes.append({"name": rng.choice(("notepad.exe", "winword.exe", "svchost.exe")),
                                       "value": str(self.next_pid), "attributes": 0, "children": []})


class Fleet:
    """Machines made from one template collection."""

    def __init__(self, template, seed):
        self.records, self.entries, self.summary = template
        self.category_names = self.summary["categoryNames"]
        self.seed = seed
        self.varied = {}   # index -> line, the top records that vary
        self.sizes = {}
        self._fixed = {}   # index -> the line dumped with placeholders
        self.processes = []
        for index, line in enumerate(self.records):
            if line["category"] in VARIED or line["category"] == "Others" and line["record"]["name"] == "Processes":
                self.varied[index] = line
                if line["record"]["name"] == "Processes":
                    self.processes = line["record"]["children"]
            else:
                self._fixed[index] = dumps(head(line, "record", MACHINE_PLACEHOLDER, ID_PLACEHOLDER, TIME_PLACEHOLDER))
        self._entries = {e["position"]: dumps(head(e, "entry", MACHINE_PLACEHOLDER, ID_PLACEHOLDER, TIME_PLACEHOLDER))
                         for e in self.entries}
        # Entries that may fail: those whose category the template has records of.
        categories = {line["category"] for line in self.records}
        self.failable = [e for e in self.entries if e["category"] in categories] or self.entries

    def _fill(self, text, machine, at):
        return (text.replace(MACHINE_PLACEHOLDER, machine.name).replace('"%s"' % ID_PLACEHOLDER,
                                                                          json.dumps(machine.machine_id))
                .replace(TIME_PLACEHOLDER, at))

    def snapshot(self, machine, at, varied, failed=()):
        """The lines of a whole collection; failed: the entries that failed, [(entry, outcome)],
        whose categories then have no records."""
        lines = []
        dropped = {entry["category"] for entry, _ in failed}
        for index, line in enumerate(self.records):
            if line["category"] in dropped:
                continue
            fixed = self._fixed.get(index)
            if fixed is not None:
                lines.append(self._fill(fixed, machine, at))
            else:
                lines.append(dumps(head(dict(line, record=varied[index]), "record", machine.name, machine.machine_id,
                                        at)))
        records = len(lines)
        entries = self._entry_lines(machine, at, failed)
        lines.extend(entries)
        lines.append(self._summary(machine, at, failed, records, "snapshot", None, (0, 0, 0), len(entries), 0))
        return lines

    def _entry_lines(self, machine, at, failed, base_failed=None):
        """The entry lines; given the base's failures, only those of the entries whose outcome
        differs from the base's."""
        outcomes = {entry["position"]: outcome for entry, outcome in failed}
        before = None if base_failed is None else {entry["position"]: outcome for entry, outcome in base_failed}
        lines = []
        for position, text in self._entries.items():
            outcome = outcomes.get(position)
            if before is not None and before.get(position) == outcome:
                continue
            if outcome is not None:
                entry = json.loads(self._fill(text, machine, at))
                entry.update(outcome=outcome, succeeded=False, records=0)
                lines.append(dumps(entry))
            else:
                lines.append(self._fill(text, machine, at))
        return lines

    def _summary(self, machine, at, failed, records, kind, base, counts, entries, unchanged):
        added, removed, changed = counts
        return dumps(head(dict(self.summary, records=records, entries=entries, entriesUnchanged=unchanged,
                               entriesFailed=len(failed), exitOutcome="partial" if failed else "success", kind=kind,
                               baseCollectedAt=base, schedule="inventory", added=added, removed=removed,
                               changed=changed),
                          "summary", machine.name, machine.machine_id, at))

    def differential(self, machine, at, base_at, before, after, failed=(), base_failed=()):
        """The lines of a differential collection: the differences of the varied top records
        against the round before, and of the records of the categories whose entry failed in
        one of the two; the entries whose outcome changed; the summary."""
        lines = []
        counts = {"added": 0, "removed": 0, "changed": 0}
        by_category = {}
        for index, line in self.varied.items():
            by_category.setdefault(line["category"], []).append(index)
        was = {entry["category"] for entry, _ in base_failed}
        now = {entry["category"] for entry, _ in failed}
        for category in sorted(was ^ now, key=self.category_names.index):
            indexes = [i for i, line in enumerate(self.records) if line["category"] == category]
            if not indexes:
                continue
            present = [self.records[i]["record"] for i in indexes]
            pairs = differences(category, self.records[indexes[0]]["classId"], [] if category in was else present,
                                [] if category in now else present, [self.records[i]["order"] for i in indexes])
            for kind, fields in pairs:
                counts[kind] += 1
                lines.append(dumps(head(fields, kind, machine.name, machine.machine_id, at)))
        for category, indexes in by_category.items():
            if category == "Others":
                # Only Processes varies there: its own children are compared.
                index = indexes[0]
                pairs = differences(category, self.varied[index]["classId"], [before[index]], [after[index]])
            else:
                class_id = self.varied[indexes[0]]["classId"]
                pairs = differences(category, class_id, [before[i] for i in indexes], [after[i] for i in indexes],
                                    [self.varied[i]["order"] for i in indexes])
            for kind, fields in pairs:
                counts[kind] += 1
                lines.append(dumps(head(fields, kind, machine.name, machine.machine_id, at)))
        entries = self._entry_lines(machine, at, failed, base_failed)
        lines.extend(entries)
        lines.append(self._summary(machine, at, failed, 0, "differential", base_at,
                                   (counts["added"], counts["removed"], counts["changed"]), len(entries),
                                   len(self._entries) - len(entries)))
        return lines, counts


def _interleave(groups, out, format_version):
    """Writes the lines of a few machines' collections interleaved."""
    for index in range(max(len(lines) for lines in groups)):
        for lines in groups:
            if index < len(lines):
                out.write(lines[index] if format_version == 2 else as_format_1(lines[index]))


def write_fleet(template, machines, collections, seed, out, interleave=4, format_version=2, first=1):
    """Writes every machine's collections, a day apart, as snapshots; returns the number of
    collections."""
    fleet = Fleet(template, seed)
    written = 0
    for start in range(first, first + machines, interleave):
        numbers = range(start, min(start + interleave, first + machines))
        group = [Machine(fleet, number, collections) for number in numbers]
        for k in range(collections):
            streams = []
            for machine in group:
                at = at_text(START + datetime.timedelta(days=k, seconds=machine.number * 7,
                                                        milliseconds=machine.rng.randrange(1000)))
                varied = machine.vary(fleet.records, machine.rng, machine.upgrade and k == collections - 1)
                failed = [(machine.failing, machine.outcome)] if machine.pattern and machine.pattern[k] else []
                streams.append(fleet.snapshot(machine, at, varied, failed))
            _interleave(streams, out, format_version)
            written += len(streams)
    return written


class Rounds:
    """The fleet as an agent reports it every ROUND: round 0 a snapshot of every machine, each
    later round a differential collection against the round before. Machines are made again
    from the seed for each round, so that no round needs the fleet in memory: round r of a
    machine is the same whenever it is asked for."""

    def __init__(self, template, seed, unchanged=False, start=START):
        self.fleet = Fleet(template, seed)
        self.unchanged = unchanged  # every round as the first: differential rounds without differences
        self.start = start

    def _states(self, number, r):
        """The machine's varied records in rounds r - 1 and r (only round 0 when r is 0): the
        processes and upgrades of the rounds before replayed, the values of these two drawn."""
        machine = Machine(self.fleet, number, 1)
        steady = [e for e in self.fleet.failable if e["category"] not in VARIED + ("Others",)]
        if steady and machine.rng.random() < FAILING_IN_ROUNDS:
            machine.failing = machine.rng.choice(steady)
        machine.flaky = None
        others = [e for e in steady if e is not machine.failing]
        if others and machine.rng.random() < FLAKY_IN_ROUNDS:
            machine.flaky = machine.rng.choice(others)
        self.fleet.sizes = {}
        states = []
        for k in range(r + 1):
            rng = random.Random((self.fleet.seed * 7919 + number) * 1009 + (0 if self.unchanged else k))
            upgrade = False
            if k > 0 and not self.unchanged:
                machine.move_processes(rng)
                upgrade = rng.random() < UPGRADES_PER_ROUND
            if k < r - 1:
                if upgrade:
                    machine.build = min(machine.build + 1, len(BUILDS) - 1)
                if k == 0:
                    self._keep_sizes(machine.vary(self.fleet.records, rng, False))
                continue
            states.append(machine.vary(self.fleet.records, rng, upgrade))
            if k == 0:
                self._keep_sizes(states[0])
        return machine, states

    def _keep_sizes(self, varied):
        """A drive's size stays what round 0 drew."""
        for index, line in self.fleet.varied.items():
            if line["category"] == "Disk":
                for child in varied[index]["children"]:
                    if child["name"] == "Total bytes":
                        self.fleet.sizes[index] = int(child["value"])

    def at(self, number, r):
        return at_text(self.start + r * ROUND + datetime.timedelta(seconds=number % 600))

    def failed(self, machine, r):
        """The entries that fail in round r, [(entry, outcome)]: the one that always fails, and
        the one that fails now and then when this round draws it."""
        failed = [(machine.failing, machine.outcome)] if machine.failing else []
        if machine.flaky is not None:
            k = 0 if self.unchanged else r
            if random.Random((self.fleet.seed * 7919 + machine.number) * 1013 + k).random() < FLAKY_ROUNDS:
                failed.append((machine.flaky, FAILURES[1]))
        return failed

    def lines(self, number, r):
        """The lines of machine number in round r, and the numbers of its differences."""
        machine, states = self._states(number, r)
        if r == 0:
            return (self.fleet.snapshot(machine, self.at(number, 0), states[0], self.failed(machine, 0)),
                    {"added": 0, "removed": 0, "changed": 0})
        return self.fleet.differential(machine, self.at(number, r), self.at(number, r - 1), states[0], states[1],
                                       self.failed(machine, r), self.failed(machine, r - 1))

    def full(self, number, r):
        """Round r of a machine as a snapshot: what the differences of rounds 1 .. r make of round 0."""
        machine, states = self._states(number, r)
        return self.fleet.snapshot(machine, self.at(number, r), states[-1], self.failed(machine, r))

    def write(self, numbers, r, out, interleave=4, snapshot=False):
        """Writes round r of the machines numbered; returns its numbers of differences."""
        totals = {"added": 0, "removed": 0, "changed": 0}
        numbers = list(numbers)
        for start in range(0, len(numbers), interleave):
            streams = []
            for number in numbers[start:start + interleave]:
                if snapshot:
                    lines = self.full(number, r)
                else:
                    lines, counts = self.lines(number, r)
                    for kind in totals:
                        totals[kind] += counts[kind]
                streams.append(lines)
            _interleave(streams, out, 2)
        return totals


def main(argv):
    parser = argparse.ArgumentParser(prog="simulate.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("template", help="JSON lines of one real collection (collect --format jsonl)")
    parser.add_argument("--machines", type=int, default=500)
    parser.add_argument("--first", type=int, default=1, help="the number of the first machine (default 1)")
    parser.add_argument("--collections", type=int, default=3, help="snapshots of each machine, a day apart")
    parser.add_argument("--rounds", type=int, default=None,
                        help="instead: a snapshot and this many differential rounds, 15 minutes apart")
    parser.add_argument("--round", type=int, default=None, help="only this round of --rounds")
    parser.add_argument("--unchanged", action="store_true", help="rounds in which nothing changes")
    parser.add_argument("--format", type=int, choices=(1, 2), default=2, help="format version of the snapshots")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)
    template = read_template(args.template)
    out = sys.stdout
    if args.rounds is None and args.round is None:
        write_fleet(template, args.machines, args.collections, args.seed, out, format_version=args.format,
                    first=args.first)
        return 0
    rounds = Rounds(template, args.seed, args.unchanged)
    numbers = range(args.first, args.first + args.machines)
    chosen = [args.round] if args.round is not None else range(args.rounds + 1)
    for r in chosen:
        rounds.write(numbers, r, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
