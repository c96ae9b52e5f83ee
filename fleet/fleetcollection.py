"""The lines of one machine's collection gathered as they arrive, turned at once into the rows the
loader stages: each record a row of its path, attributes and value. A line that comes again (a
shipper that sends twice) is taken once; one that comes again with other content is a conflict."""

import collections
import json
import re

from fleetdictionary import NameRefused
from fleetlines import UINT32, LineError, check_record, time_text

# A value that numeric_or_null reads as a number: digits, and digits after one point.
_DECIMAL = re.compile(r"[0-9]+\.[0-9]+\Z")
_NOT_A_RECORD = "%s holds a record without a text name and value and a list of children"
_BAD_ATTRIBUTES = "%s holds a record whose attributes are not an integer from 0 to " + str(UINT32)


def copy_escaped(text):
    """text as a field of COPY's text format: backslash, tab, line feed and carriage return
    escaped."""
    if "\\" in text or "\t" in text or "\n" in text or "\r" in text:
        return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")
    return text


def copy_field(value):
    """One field of COPY's text format."""
    if value is None:
        return "\\N"
    if value is True or value is False:
        return "t" if value else "f"
    if isinstance(value, str):
        return copy_escaped(value)
    if isinstance(value, (list, tuple)):
        return "{%s}" % ",".join(str(item) for item in value)
    return repr(value)


def number_field(value):
    """The value as state.number holds it (what numeric_or_null gives), as a field of COPY."""
    if len(value) <= 61 and value.isascii() and (value.isdigit() or "." in value and _DECIMAL.match(value)):
        return value
    return "\\N"


def occurrences_of(children):
    """For each child, which of the siblings of its name it is, from 1."""
    if len(children) < 2:
        return [1] * len(children)
    seen = {}
    result = []
    for child in children:
        k = seen.get(child["name"], 0) + 1
        seen[child["name"]] = k
        result.append(k)
    return result


class Collection:
    def __init__(self, identity, at, machine, dictionary):
        self.identity = identity  # ("id", machineId) or ("name", computer name)
        self.at = at
        self.machine = machine      # the computer name of its first line
        self.dictionary = dictionary
        self.summary = None
        self.refusal = None         # why it cannot be loaded
        self.said_nul = False
        self.format_version = None
        self.kind = None            # "record" lines make a snapshot, difference lines a differential one
        self.values = {}            # root -> rows of the state: path, attributes, value, number
        self.removed = []           # rows of stage_removed: path, records
        self.changed = []           # rows of stage_changed: path, before and after
        self.records = 0            # records staged (at every depth)
        self.seen = {}              # a line's key -> its text's hash
        self.tops = {}              # category -> {top record's name: [positions]}
        self.categories = []        # categories of the lines, as they came
        self.counts = {"record": 0, "entry": 0, "added": 0, "removed": 0, "changed": 0}
        self.entry_lines = []
        self.size = 0               # the bytes of its lines, for the loader's bound on what waits

    def name(self):
        return "%s at %s" % (self.machine, self.summary["collectedAt"] if self.summary else self.first_time)

    def refuse(self, reason):
        if self.refusal is None:
            self.refusal = reason

    def add(self, line, text):
        """Takes a checked line; True when it is the summary, so the collection is complete."""
        if self.format_version is None:
            self.format_version = line["formatVersion"]
            self.first_time = line["collectedAt"]
        elif line["formatVersion"] != self.format_version:
            self.refuse("lines of format versions %d and %d" % (self.format_version, line["formatVersion"]))
        kind = line["type"]
        if kind == "summary":
            self.summary = line
            return True
        self.size += len(text)
        if self.refusal is not None:
            return False
        key = self._key(line)
        known = self.seen.get(key)
        if known is not None:
            if known != hash(text):
                self.refuse("two different %s lines %s" % (kind, self._where(line)))
            return False
        rows = self._top_rows(line) if kind == "record" else None  # raises LineError for a bad record
        self.seen[key] = hash(text)
        self.counts[kind] += 1
        category = line["category"]
        if category not in self.tops and kind != "entry":
            self.tops[category] = {}
        if kind == "entry":
            self.entry_lines.append(line)
            return False
        mode = "snapshot" if kind == "record" else "differential"
        if self.kind is None:
            self.kind = mode
        elif self.kind != mode:
            self.refuse("record lines and difference lines in one collection")
            return False
        if category not in self.categories:
            self.categories.append(category)
        try:
            if rows is not None:
                self._record(line, rows)
            else:
                getattr(self, "_" + kind)(line)
        except NameRefused as error:
            self.refuse("the database refused a record's name: %s" % error)
        return False

    @staticmethod
    def _key(line):
        kind = line["type"]
        if kind == "entry":
            return kind, line["position"]
        if kind == "record":
            return kind, line["category"], line["position"]
        return kind, line["category"], line["path"], line["occurrences"]

    @staticmethod
    def _where(line):
        if line["type"] in ("entry", "record"):
            return "at position %d" % line["position"]
        return "at %s" % "/".join(line["path"])

    def _top_rows(self, line):
        """The rows of a record line's tree, checked as they are made (LineError)."""
        record = line["record"]
        if type(record.get("name")) is not str:
            raise LineError(_NOT_A_RECORD % "record")
        try:
            root = self.dictionary.category(line["category"])
            occurrence = len(self.tops.get(line["category"], {}).get(record["name"], ())) + 1
            return self._tree(root, record, occurrence, "record")
        except NameRefused as error:
            self.refuse("the database refused a record's name: %s" % error)
            return []

    def _record(self, line, rows):
        category, position, record = line["category"], line["position"], line["record"]
        positions = self.tops[category].setdefault(record["name"], [])
        if positions and positions[-1] > position:
            self.refuse("record lines of category %s not in the order of their positions" % category)
            return
        positions.append(position)
        self._keep(self.dictionary.category(category), rows)

    def _keep(self, root, rows):
        kept = self.values.get(root)
        if kept is None:
            self.values[root] = rows
        else:
            kept.extend(rows)
        self.records += len(rows)

    def _tree(self, parent, record, occurrence, what):
        """The rows of a record and everything below it, each record checked as its row is made
        (LineError); the paths the fleet does not have yet are made, a tree at a time."""
        paths = self.dictionary.paths
        path_of = paths.get
        rows = []
        row = rows.append
        # Breadth first: the paths come in about the order of their numbers, as the state's key.
        stack = collections.deque([(parent, record, occurrence)])
        push, pop = stack.append, stack.popleft
        while stack:
            parent, node, occurrence = pop()
            if type(node) is not dict:
                raise LineError(_NOT_A_RECORD % what)
            name, value, children = node.get("name"), node.get("value"), node.get("children")
            if type(name) is not str or type(value) is not str or type(children) is not list:
                raise LineError(_NOT_A_RECORD % what)
            attributes = node.get("attributes")
            if type(attributes) is not int or not 0 <= attributes <= UINT32:
                raise LineError(_BAD_ATTRIBUTES % what)
            path = path_of((parent, name, occurrence))
            if path is None:
                check_record(node, what)  # the whole tree before its names are made
                self._register(parent, node, occurrence)
                path = paths[(parent, name, occurrence)]
            # number_field and copy_escaped, inline: they run for every record.
            if len(value) <= 61 and value.isascii() and (value.isdigit() or "." in value and _DECIMAL.match(value)):
                row("%d\t%d\t%s\t%s" % (path, attributes, value, value))
            elif "\\" in value or "\t" in value or "\n" in value or "\r" in value:
                row("%d\t%d\t%s\t\\N" % (path, attributes, copy_escaped(value)))
            else:
                row("%d\t%d\t%s\t\\N" % (path, attributes, value))
            if children:
                if len(children) == 1:
                    push((path, children[0], 1))
                    continue
                seen = {}
                for child in children:
                    key = child.get("name") if type(child) is dict else None
                    k = seen[key] = seen.get(key, 0) + 1
                    push((path, child, k))
        return rows

    def _register(self, parent, record, occurrence):
        """Makes the paths of a tree that the fleet does not have yet, one depth at a time."""
        paths = self.dictionary.paths
        level = [(parent, record, occurrence)]
        while level:
            missing = [(p, node["name"], k) for p, node, k in level if (p, node["name"], k) not in paths]
            if missing:
                self.dictionary.register(missing)
            below = []
            for p, node, k in level:
                path = paths[(p, node["name"], k)]
                children = node["children"]
                below.extend((path, child, c) for child, c in zip(children, occurrences_of(children)))
            level = below

    def _parent_of(self, line):
        """The path of the record above a difference line's, or None when the fleet has none."""
        root = self.dictionary.category(line["category"])
        if len(line["path"]) == 1:
            return root
        return self.dictionary.find(root, line["path"][:-1], line["occurrences"][:-1])

    def _added(self, line):
        parent = self._parent_of(line)
        if parent is None:
            self.refuse("it adds %s below a record that its base does not hold" % "/".join(line["path"]))
            return
        rows = self._tree(parent, line["record"], line["occurrences"][-1], "added 'record'")
        self._keep(self.dictionary.category(line["category"]), rows)

    def _path_of(self, line):
        root = self.dictionary.category(line["category"])
        path = self.dictionary.find(root, line["path"], line["occurrences"])
        if path is None:
            self.refuse("it %s %s, which its base does not hold" % (line["type"], "/".join(line["path"])))
        return path

    def _removed(self, line):
        path = self._path_of(line)
        if path is not None:
            self.removed.append("%d\t%d" % (path, line["before"][2]))

    def _changed(self, line):
        path = self._path_of(line)
        if path is not None:
            (before_value, before_attributes), (after_value, after_attributes) = line["before"], line["after"]
            self.changed.append("%d\t%d\t%s\t%d\t%s\t%s" % (path, before_attributes, copy_escaped(before_value),
                                                              after_attributes, copy_escaped(after_value),
                                                              number_field(after_value)))

    def finish(self):
        """Checks the whole collection once its summary came; the reason it cannot be loaded, or
        None. Then its entries and categories are known to the fleet."""
        if self.refusal:
            return self.refusal
        summary = self.summary
        differential = summary["kind"] == "differential"
        if self.kind is not None and (self.kind == "differential") != differential:
            return "%s lines in a %s collection" % ("difference" if self.kind == "differential" else "record",
                                                     summary["kind"])
        expected = {"record": summary["records"] if not differential else 0, "entry": summary["entries"],
                    "added": summary["added"], "removed": summary["removed"], "changed": summary["changed"]}
        for kind in ("record", "entry", "added", "removed", "changed"):
            if self.counts[kind] != expected[kind]:
                return "%d %s lines of %d" % (self.counts[kind], kind, expected[kind])
        names = summary["categoryNames"]
        if names is None:  # format 1: the categories of its entries and records
            names = []
            for line in sorted(self.entry_lines, key=lambda e: e["position"]):
                if line["category"] not in names:
                    names.append(line["category"])
            names.extend(c for c in self.categories if c not in names)
        else:
            listed = set(names)
            for category in self.categories + [e["category"] for e in self.entry_lines]:
                if category not in listed:
                    return "a line of category %s, which its summary does not list" % category
        try:
            self.category_set, self.roots = self.dictionary.category_set(names)
            self._entries()
        except NameRefused as error:
            return "the database refused a name: %s" % error
        return None

    def _entries(self):
        """The rows of the entry lines, and the entries that failed as the log keeps them."""
        failed = []
        self.entry_rows = []
        for line in sorted(self.entry_lines, key=lambda e: e["position"]):
            entry = self.dictionary.entry(line["category"], line["library"], line["entry"], line["description"])
            self.entry_rows.append("%d\t%d\t%s\t%s\t%s" % (line["position"], entry, copy_escaped(line["outcome"]),
                                                           "t" if line["succeeded"] else "f",
                                                           copy_field(line.get("records"))))
            if not line["succeeded"]:
                failed.append({"position": line["position"], "category": line["category"], "library": line["library"],
                               "entry": line["entry"], "outcome": line["outcome"]})
        self.failed_entries = json.dumps(failed, ensure_ascii=False) if failed else None

    def collection_row(self, coll):
        """The collection's row of stage_collections."""
        summary = self.summary
        module = summary.get("module") or {}
        host = summary.get("host") or {}
        fields = (coll, self.identity[1] if self.identity[0] == "id" else None, self.machine,
                  time_text(self.at), self.format_version, summary["kind"] == "differential",
                  time_text(summary["base"]) if summary["base"] else None, summary["schedule"],
                  self.category_set, list(self.roots), summary["categories"],
                  summary["records"], summary["added"], summary["removed"], summary["changed"],
                  summary["entries"], summary.get("entriesFailed"), self.failed_entries, summary.get("exitOutcome"),
                  summary["durationMs"], module.get("name"), module.get("version"), module.get("description"),
                  host.get("version"), summary.get("codePage"), summary["entriesUnchanged"])
        return "\t".join(copy_field(field) for field in fields)
