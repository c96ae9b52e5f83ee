#!/usr/bin/python3
"""Loads the JSON lines of veldrask-host collections into the fleet database.

Reads standard input or the files named, lines of any number of machines in any mix; a
collection is loaded when its summary line arrives, in one transaction of its own, and a
collection that is already in the database (the same machine and time) is left as it is. The
database is the one that libpq's environment (PGHOST, PGPORT, PGUSER, PGDATABASE, PGPASSWORD,
PGPASSFILE) or --dsn names.

Exit code: 0 when every collection read was loaded or was there already, 1 when a line or a
collection could not be loaded (each said in one line on standard error), 2 for a bad command
line or a database that cannot be reached.
"""

import argparse
import json
import os
import re
import sys

import psycopg2

from fleetlines import CollectionLines, LineError, parse_line

SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "schema.sql")
# Serializes the creation of the schema by loaders started together.
SCHEMA_LOCK = 0x56454C44

# PostgreSQL texts cannot hold U+0000: the escape is replaced before a line is parsed, where an
# even number of backslashes before it shows that it is an escape and not escaped text.
NUL_ESCAPE = re.compile(r"(?<!\\)((?:\\\\)*)\\u0000")


def copy_escaped(text):
    """text as a field of COPY's text format: backslash, tab, line feed and carriage return
    escaped."""
    if "\\" in text or "\t" in text or "\n" in text or "\r" in text:
        return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")
    return text


def copy_text(value):
    """One field of COPY's text format."""
    if value is None:
        return "\\N"
    if value is True or value is False:
        return "t" if value else "f"
    if isinstance(value, str):
        return copy_escaped(value)
    return repr(value)


def array_element(text):
    """text as an element of a text[] literal, escaped for COPY's text format."""
    return copy_escaped('"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"')


def copy_rows(cursor, table, columns, rows):
    """rows: tuples of fields, or lines of COPY's text format."""
    data = "".join(row if isinstance(row, str) else "\t".join(copy_text(field) for field in row) + "\n"
                   for row in rows)
    if data:
        cursor.copy_expert("COPY %s (%s) FROM STDIN" % (table, ", ".join(columns)), _Reader(data))


class _Reader:
    """COPY's source: the rows as one text, read in pieces."""

    def __init__(self, text):
        self._data = text.encode("utf-8")
        self._offset = 0

    def read(self, size=-1):
        end = len(self._data) if size is None or size < 0 else self._offset + size
        piece = self._data[self._offset:end]
        self._offset += len(piece)
        return piece

    readline = read


def record_values(start, record):
    """Every record of a top record's tree, parents first, as lines of COPY's text format:
    start (the fields before the record's own), node, path, value, attributes. Walked without
    recursion; each record's path is its parent's with its own name added."""
    lines = []
    stack = [(record, array_element(record["name"]))]
    while stack:
        node, path = stack.pop()
        lines.append("%s%d\t{%s}\t%s\t%d\n" % (start, len(lines), path, copy_escaped(node["value"]), node["attributes"]))
        for child in reversed(node["children"]):
            stack.append((child, path + "," + array_element(child["name"])))
    return lines


def store(connection, collection):
    """Loads one complete collection in a transaction of its own. True when it was loaded,
    False when it was there already."""
    summary = collection.summary
    module = summary.get("module") or {}
    host = summary.get("host") or {}
    with connection:
        with connection.cursor() as cursor:
            cursor.execute("INSERT INTO machines (name) VALUES (%s) ON CONFLICT (name) DO NOTHING",
                           (collection.machine,))
            cursor.execute("SELECT id FROM machines WHERE name = %s", (collection.machine,))
            machine_id = cursor.fetchone()[0]
            cursor.execute(
                "INSERT INTO collections (machine_id, collected_at, duration_ms, module_name, module_version,"
                " module_description, host_version, code_page, categories, records, entries_failed, exit_outcome)"
                " VALUES (%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s)"
                " ON CONFLICT (machine_id, collected_at) DO NOTHING RETURNING id",
                (machine_id, collection.collected_at, summary.get("durationMs"), module.get("name"),
                 module.get("version"), module.get("description"), host.get("version"), summary.get("codePage"),
                 summary["categories"], summary["records"], summary.get("entriesFailed"),
                 summary.get("exitOutcome")))
            inserted = cursor.fetchone()
            if inserted is None:
                return False
            collection_id = inserted[0]
            tops, values = [], []
            for line in collection.records():
                tops.append((collection_id, line["category"], line["classId"], line["position"], line["order"],
                             json.dumps(line["record"], ensure_ascii=False, separators=(",", ":"))))
                start = "%d\t%s\t%d\t" % (collection_id, copy_text(line["category"]), line["position"])
                values.extend(record_values(start, line["record"]))
            copy_rows(cursor, "records", ("collection_id", "category", "class_id", "position", "entry_order", "record"),
                      tops)
            copy_rows(cursor, "record_values",
                      ("collection_id", "category", "position", "node", "path", "value", "attributes"), values)
            copy_rows(cursor, "entry_outcomes",
                      ("collection_id", "position", "category", "library", "entry", "description", "outcome",
                       "succeeded", "records", "milliseconds", "record_milliseconds"),
                      [(collection_id, e["position"], e["category"], e["library"], e["entry"], e["description"],
                        e["outcome"], e["succeeded"], e["records"], e["milliseconds"], e["recordMilliseconds"])
                       for e in collection.entries()])
            collection.loaded_values = len(values)
    return True


class Loader:
    def __init__(self, connection):
        self.connection = connection
        self.pending = {}  # (machine, collectedAt) -> CollectionLines
        self.loaded = self.present = self.failed = self.bad_lines = self.values = 0

    def problem(self, text):
        print("load: " + text, file=sys.stderr)

    def read(self, name, stream):
        """Reads the lines of a binary stream."""
        for number, data in enumerate(stream, 1):
            where = "%s:%d" % (name, number)
            try:
                raw = data.decode("utf-8")
            except UnicodeDecodeError as error:
                self.bad_lines += 1
                self.problem("%s: not UTF-8 (byte %d)" % (where, error.start + 1))
                continue
            if not raw.strip():
                continue
            text = NUL_ESCAPE.sub(r"\1\\ufffd", raw) if "\\u0000" in raw else raw
            try:
                line = parse_line(text)
            except LineError as error:
                self.bad_lines += 1
                self.problem("%s: %s" % (where, error))
                continue
            key = (line["machine"], line["collectedAt"])
            collection = self.pending.get(key)
            if collection is None:
                collection = self.pending[key] = CollectionLines(*key)
            if text != raw and not collection.said_nul:
                collection.said_nul = True
                self.problem("%s at %s: texts held U+0000, which the database cannot hold: stored as U+FFFD" % key)
            try:
                complete = collection.add(line)
            except LineError as error:
                self.bad_lines += 1
                self.problem("%s: %s" % (where, error))
                continue
            if complete:
                del self.pending[key]
                self.finish(collection)

    def finish(self, collection):
        name = "%s at %s" % (collection.machine, collection.collected_at)
        missing = collection.missing()
        if missing:
            self.failed += 1
            self.problem("%s: not loaded: %s" % (name, missing))
            return
        try:
            if store(self.connection, collection):
                self.loaded += 1
                self.values += collection.loaded_values
            else:
                self.present += 1
        except (psycopg2.OperationalError, psycopg2.InterfaceError):
            raise
        except (psycopg2.Error, UnicodeError, ValueError) as error:
            self.failed += 1
            reason = str(error).strip().splitlines()[0] if str(error).strip() else type(error).__name__
            self.problem("%s: not loaded: %s" % (name, reason))

    def end(self):
        for collection in self.pending.values():
            self.failed += 1
            self.problem("%s at %s: not loaded: cut short (no summary line)" % (collection.machine,
                                                                                collection.collected_at))
        self.pending.clear()


def create_schema(connection):
    with open(SCHEMA, encoding="utf-8") as file:
        text = file.read()
    with connection:
        with connection.cursor() as cursor:
            cursor.execute("SELECT pg_advisory_xact_lock(%s)", (SCHEMA_LOCK,))
            cursor.execute(text)


def main(argv):
    parser = argparse.ArgumentParser(prog="load.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="*", default=["-"], metavar="FILE",
                        help="files of JSON lines ('-' or none: standard input)")
    parser.add_argument("--dsn", default="", help="libpq connection string (default: libpq's environment)")
    parser.add_argument("--create-schema", action="store_true", help="create the tables and views first (fleet/schema.sql)")
    args = parser.parse_args(argv)
    try:
        connection = psycopg2.connect(args.dsn)
    except psycopg2.Error as error:
        print("load: cannot reach the database: %s" % str(error).strip().splitlines()[0], file=sys.stderr)
        return 2
    loader = Loader(connection)
    try:
        if args.create_schema:
            create_schema(connection)
        for name in args.files:
            if name == "-":
                loader.read("standard input", sys.stdin.buffer)
                continue
            try:
                with open(name, "rb") as stream:
                    loader.read(name, stream)
            except OSError as error:
                loader.failed += 1
                loader.problem("cannot read %s: %s" % (name, error.strerror))
        loader.end()
    except (psycopg2.OperationalError, psycopg2.InterfaceError) as error:
        print("load: lost the database: %s" % str(error).strip().splitlines()[0], file=sys.stderr)
        return 2
    finally:
        connection.close()
    print("load: %d collection(s) loaded (%d records), %d there already, %d not loaded, %d bad line(s)"
          % (loader.loaded, loader.values, loader.present, loader.failed, loader.bad_lines))
    return 1 if loader.failed or loader.bad_lines else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
