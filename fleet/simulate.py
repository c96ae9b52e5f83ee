#!/usr/bin/python3
"""A simulated fleet for the fleet tests and the benchmark: the JSON lines of a real collection
of veldrask-host, renamed as many machines, each collected several times a day apart, with the
values that the example queries read made to vary: the Windows version and build (some machines
upgraded in their latest collection), the size and free space of each drive, and add-on entries
that fail in some collections (their records then missing, the summary saying so). The lines of
a few machines at a time are interleaved, as a shipper that merges them sends them.

    simulate.py TEMPLATE.jsonl --machines 500 --collections 3 --seed 1 > fleet.jsonl
"""

import argparse
import datetime
import json
import random
import sys

BUILDS = (("Microsoft Windows 7", "6.1", "7601"), ("Microsoft Windows 10", "10.0", "19045"),
          ("Microsoft Windows 11", "10.0", "22631"), ("Microsoft Windows 11", "10.0", "26100"),
          ("Microsoft Windows Server 2019", "10.0", "17763"))
DRIVE_SIZES = (128 * 10**9, 256 * 10**9, 512 * 10**9, 10**12, 2 * 10**12)
# Outcomes as the host writes them for entries that failed.
FAILURES = ("crashed: access violation (0xC0000005)", "timed out after 60 s",
            "load failed: Module not found. (code 126)")
START = datetime.datetime(2026, 3, 2, 6, 0, tzinfo=datetime.timezone.utc)
MACHINE_PLACEHOLDER = "\ue000machine\ue000"  # private-use characters, which no collection holds
TIME_PLACEHOLDER = "\ue000collectedAt\ue000"


def dumps(line):
    return json.dumps(line, ensure_ascii=False) + "\n"


def at_text(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (moment.microsecond // 1000)


def read_template(path):
    """The lines of the first collection in a file of JSON lines: (records, entries, summary)."""
    records, entries = [], []
    with open(path, encoding="utf-8") as file:
        for text in file:
            line = json.loads(text)
            if line["type"] == "summary":
                return records, entries, line
            (records if line["type"] == "record" else entries).append(line)
    raise ValueError("%s holds no whole collection" % path)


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


class Fleet:
    """Machines made from one template collection."""

    def __init__(self, template, seed):
        self.records, self.entries, self.summary = template
        self.rng = random.Random(seed)
        # The unchanged lines, dumped once with placeholders for the machine and the time.
        self._fixed = {}
        for index, line in enumerate(self.records):
            if line["category"] not in ("Windows", "Disk"):
                self._fixed[index] = dumps(dict(line, machine=MACHINE_PLACEHOLDER, collectedAt=TIME_PLACEHOLDER))
        # Entries that may fail: those whose category the template has records of.
        categories = {line["category"] for line in self.records}
        self.failable = [e for e in self.entries if e["category"] in categories] or self.entries

    def machine(self, number, collections):
        """The lines of one machine's collections, oldest first: a list of lists of lines."""
        rng = self.rng
        name = "PC-%05d" % number
        build = rng.choice(BUILDS)
        upgrade = rng.random() < 0.2 and collections > 1
        pattern = failure_pattern(rng, collections)
        failing = rng.choice(self.failable) if pattern else None
        outcome = rng.choice(FAILURES)
        result = []
        for k in range(collections):
            at = at_text(START + datetime.timedelta(days=k, seconds=number * 7, milliseconds=rng.randrange(1000)))
            if upgrade and k == collections - 1:
                build = BUILDS[min(BUILDS.index(build) + 1, len(BUILDS) - 1)]
            failed = failing if pattern and pattern[k] else None
            result.append(self._collection(name, at, build, failed, outcome))
        return result

    def _collection(self, name, at, build, failed, outcome):
        rng = self.rng
        lines = []
        dropped = failed["category"] if failed else None
        for index, line in enumerate(self.records):
            if line["category"] == dropped:
                continue
            fixed = self._fixed.get(index)
            if fixed is not None:
                lines.append(fixed.replace(MACHINE_PLACEHOLDER, name).replace(TIME_PLACEHOLDER, at))
                continue
            line = json.loads(json.dumps(line))
            line["machine"], line["collectedAt"] = name, at
            if line["category"] == "Windows":
                vary_windows(line["record"], build)
            else:
                vary_disk(line["record"], rng)
            lines.append(dumps(line))
        records = len(lines)
        for entry in self.entries:
            entry = dict(entry, machine=name, collectedAt=at)
            if failed is not None and entry["position"] == failed["position"]:
                entry.update(outcome=outcome, succeeded=False, records=0)
            lines.append(dumps(entry))
        summary = dict(self.summary, machine=name, collectedAt=at, records=records,
                       entriesFailed=1 if failed else 0, exitOutcome="partial" if failed else "success")
        lines.append(dumps(summary))
        return lines


def vary_windows(record, build):
    product, version, number = build
    record["value"] = product
    for child in record["children"]:
        if child["name"] == "Product name":
            child["value"] = product
        elif child["name"] == "Version":
            child["value"] = version
        elif child["name"] == "Build":
            child["value"] = number


def vary_disk(record, rng):
    total = rng.choice(DRIVE_SIZES)
    share = rng.uniform(0.005, 0.095) if rng.random() < 0.15 else rng.uniform(0.12, 0.9)
    free = int(total * share)
    for child in record["children"]:
        if child["name"] == "Total bytes":
            child["value"] = str(total)
        elif child["name"] in ("Free bytes", "Available bytes"):
            child["value"] = str(free)


def write_fleet(template, machines, collections, seed, out, interleave=4):
    """Writes the lines of the fleet to out; returns the number of collections."""
    fleet = Fleet(template, seed)
    written = 0
    for first in range(0, machines, interleave):
        group = [fleet.machine(number, collections) for number in range(first + 1, min(first + interleave, machines) + 1)]
        for k in range(collections):
            streams = [machine[k] for machine in group]
            for index in range(max(len(stream) for stream in streams)):
                for stream in streams:
                    if index < len(stream):
                        out.write(stream[index])
            written += len(streams)
    return written


def main(argv):
    parser = argparse.ArgumentParser(prog="simulate.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("template", help="JSON lines of one real collection (collect --format jsonl)")
    parser.add_argument("--machines", type=int, default=500)
    parser.add_argument("--collections", type=int, default=3, help="collections of each machine, a day apart")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)
    write_fleet(read_template(args.template), args.machines, args.collections, args.seed, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
