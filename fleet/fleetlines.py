"""The JSON lines of veldrask-host (format versions 1 and 2): one line checked, and the lines of
one collection gathered until its summary says they are all there."""

import json

FORMAT_VERSIONS = (1, 2)


class LineError(ValueError):
    """A line that cannot be loaded; the text says why."""


def _need(line, name, kinds, nullable=False):
    value = line.get(name)
    if value is None and nullable:
        return
    # bool is an int to Python, but never a number here.
    if isinstance(value, bool) and bool not in kinds or not isinstance(value, kinds):
        raise LineError("%s %r is missing or of the wrong kind" % (line.get("type", "line"), name))


def _check_record(record):
    """A record's tree, walked without recursion."""
    stack = [record]
    while stack:
        node = stack.pop()
        if (type(node) is not dict or type(node.get("name")) is not str or type(node.get("value")) is not str
                or type(node.get("attributes")) is not int or type(node.get("children")) is not list):
            raise LineError("record holds a record without a text name and value, an integer attributes and a"
                            " list of children")
        stack.extend(node["children"])


_NUMBER = (int, float)
_FIELDS = {
    "record": (("category", (str,), False), ("classId", (int,), False), ("position", (int,), False),
               ("order", (int,), True), ("record", (dict,), False)),
    "entry": (("position", (int,), False), ("category", (str,), False), ("library", (str,), False),
              ("entry", (str,), False), ("description", (str,), False), ("outcome", (str,), False),
              ("succeeded", (bool,), False), ("records", (int,), True), ("milliseconds", _NUMBER, True),
              ("recordMilliseconds", _NUMBER, True)),
    "summary": (("categories", (int,), False), ("records", (int,), False), ("entries", (int,), False),
                ("entriesFailed", (int,), True), ("exitOutcome", (str,), True), ("durationMs", _NUMBER, True),
                ("codePage", (int,), True), ("module", (dict,), True), ("host", (dict,), True)),
}


def parse_line(text):
    """The object of one line, checked. Raises LineError."""
    try:
        line = json.loads(text)
    except RecursionError:
        raise LineError("nested too deeply to load") from None
    except ValueError as error:
        raise LineError("not JSON: %s" % error) from None
    if not isinstance(line, dict):
        raise LineError("not a JSON object")
    if line.get("formatVersion") not in FORMAT_VERSIONS or isinstance(line.get("formatVersion"), bool):
        raise LineError("format version %r, not 1 or 2" % line.get("formatVersion"))
    fields = _FIELDS.get(line.get("type"))
    if fields is None:
        raise LineError("unknown type %r" % line.get("type"))
    if not isinstance(line.get("machine"), str) or not isinstance(line.get("collectedAt"), str):
        raise LineError("names no machine or no time of collection (an archive of version 1 knows neither)")
    for name, kinds, nullable in fields:
        _need(line, name, kinds, nullable)
    if line["type"] == "record":
        _check_record(line["record"])
    if line["type"] == "summary" and line.get("kind", "snapshot") != "snapshot":
        raise LineError("a collection of kind %r, which this loader does not apply" % line.get("kind"))
    return line


class CollectionLines:
    """The lines of one machine's collection as they arrive. A line that comes again (a shipper
    that sends twice) is taken once; one that comes again with other content is a conflict."""

    def __init__(self, machine, collected_at):
        self.machine = machine
        self.collected_at = collected_at
        self.summary = None
        self.said_nul = False
        self.loaded_values = 0
        self._records = {}  # (category, position) -> line
        self._entries = {}  # position -> line
        self._conflict = None

    def add(self, line):
        """Takes a checked line; True when it is the summary, so the collection is complete."""
        kind = line["type"]
        if kind == "summary":
            self.summary = line
            return True
        table, key = ((self._records, (line["category"], line["position"])) if kind == "record"
                      else (self._entries, line["position"]))
        known = table.setdefault(key, line)
        if known != line and self._conflict is None:
            self._conflict = "two different %s lines at position %s" % (kind, line["position"])
        return False

    def missing(self):
        """Why the lines gathered are not the whole collection, or None."""
        if self._conflict:
            return self._conflict
        if len(self._records) != self.summary["records"]:
            return "%d record lines of %d" % (len(self._records), self.summary["records"])
        if len(self._entries) != self.summary["entries"]:
            return "%d entry lines of %d" % (len(self._entries), self.summary["entries"])
        return None

    def records(self):
        return [self._records[key] for key in sorted(self._records)]

    def entries(self):
        return [self._entries[key] for key in sorted(self._entries)]
