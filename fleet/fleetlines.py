"""The JSON lines of veldrask-host, format versions 1 and 2: one line read and checked, every
field of the kind and range the loader relies on."""

import datetime
import json
import math
import re

FORMAT_VERSIONS = (1, 2)
INT32 = 2**31 - 1
UINT32 = 2**32 - 1

# ISO 8601 with a time zone: a date, T, a time to the second, at most nine digits of fraction,
# Z or an offset. PostgreSQL's own words (now, today, infinity, epoch) and times without a zone
# are no times here.
_TIME = re.compile(r"(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:(Z)|([+-])(\d{2}):(\d{2}))\Z")


class LineError(ValueError):
    """A line that cannot be loaded; the text says why."""


# The times read lately: every line of a collection has the same, and a few collections' lines
# come interleaved.
_times = {}
TIMES_KEPT = 10_000


def parse_time(text, what):
    """An aware datetime in UTC, to the microsecond (further digits cut). Raises LineError."""
    moment = _times.get(text) if type(text) is str else None
    if moment is None:
        moment = _parse_time(text, what)
        if len(_times) >= TIMES_KEPT:
            _times.clear()
        _times[text] = moment
    return moment


def _parse_time(text, what):
    match = _TIME.match(text) if isinstance(text, str) else None
    if match is None:
        raise LineError("%s %s is not a time of ISO 8601 with Z or an offset" % (what, json.dumps(text)))
    year, month, day, hour, minute, second, fraction, zulu, sign, zone_hours, zone_minutes = match.groups()
    try:
        offset = datetime.timedelta(0) if zulu else (1 if sign == "+" else -1) * datetime.timedelta(
            hours=int(zone_hours), minutes=int(zone_minutes))
        moment = datetime.datetime(int(year), int(month), int(day), int(hour), int(minute), int(second),
                                   int((fraction or "0")[:6].ljust(6, "0")), datetime.timezone(offset))
        return moment.astimezone(datetime.timezone.utc)
    except (ValueError, OverflowError):
        raise LineError("%s %s is not a time that exists" % (what, json.dumps(text))) from None


def time_text(moment):
    """A time as PostgreSQL reads it back exactly."""
    return moment.strftime("%Y-%m-%d %H:%M:%S.%f+00")


def _refuse_constant(name):
    raise LineError("holds %s, which is no number" % name)


def _kind(value):
    if value is None:
        return "null"
    return {bool: "a boolean", int: "an integer", float: "a number", str: "a text", list: "a list",
            dict: "an object"}.get(type(value), type(value).__name__)


def _text(line, name, nullable=False):
    value = line.get(name)
    if isinstance(value, str) or value is None and nullable and name in line:
        return value
    raise LineError("%s %r is %s, not a text" % (line["type"], name, "missing" if name not in line else _kind(value)))


def _integer(line, name, low, high, nullable=False):
    value = line.get(name)
    if value is None and nullable and name in line:
        return None
    if type(value) is not int:
        raise LineError("%s %r is %s, not an integer" % (line["type"], name,
                                                          "missing" if name not in line else _kind(value)))
    if not low <= value <= high:
        raise LineError("%s %r is %d, not from %d to %d" % (line["type"], name, value, low, high))
    return value


def _number(line, name):
    """A finite number or null."""
    value = line.get(name)
    if value is None:
        return None
    if type(value) not in (int, float) or not math.isfinite(value):
        raise LineError("%s %r is %s, not a finite number" % (line["type"], name, _kind(value)))
    return float(value)


def _object(line, name, nullable=False):
    value = line.get(name)
    if isinstance(value, dict) or value is None and nullable:
        return value
    raise LineError("%s %r is %s, not an object" % (line["type"], name, "missing" if name not in line else _kind(value)))


def check_record(record, what="record"):
    """A record's tree, walked without recursion; returns the number of records in it."""
    stack = [record]
    count = 0
    while stack:
        node = stack.pop()
        count += 1
        if (type(node) is not dict or type(node.get("name")) is not str or type(node.get("value")) is not str
                or type(node.get("children")) is not list):
            raise LineError("%s holds a record without a text name and value and a list of children" % what)
        attributes = node.get("attributes")
        if type(attributes) is not int or not 0 <= attributes <= UINT32:
            raise LineError("%s holds a record whose attributes are not an integer from 0 to %d" % (what, UINT32))
        stack.extend(node["children"])
    return count


def _path(line):
    """The path and occurrences of a difference line."""
    path, occurrences = line.get("path"), line.get("occurrences")
    if (type(path) is not list or not path or any(type(name) is not str for name in path)
            or type(occurrences) is not list or len(occurrences) != len(path)
            or any(type(k) is not int or not 1 <= k <= INT32 for k in occurrences)):
        raise LineError("%s has no path of names with an occurrence from 1 for each" % line["type"])
    return tuple(path), tuple(occurrences)


def _side(line, name, with_records=False):
    side = _object(line, name)
    value, attributes = side.get("value"), side.get("attributes")
    if type(value) is not str or type(attributes) is not int or not 0 <= attributes <= UINT32:
        raise LineError("%s %r has no text value and attributes from 0 to %d" % (line["type"], name, UINT32))
    if with_records:
        records = side.get("records")
        if type(records) is not int or not 1 <= records <= INT32:
            raise LineError("%s %r has no count of records from 1" % (line["type"], name))
        return value, attributes, records
    return value, attributes


def library_name(library):
    """A DLL's file name: what follows the last backslash or slash."""
    return re.split(r"[\\/]", library)[-1]


def _check_record_line(line):
    """The record's tree is checked as its rows are made (Collection)."""
    line["category"] = _text(line, "category")
    _integer(line, "classId", 0, UINT32)
    _integer(line, "position", 0, INT32)
    _integer(line, "order", -INT32 - 1, INT32, nullable=True)
    _object(line, "record")


def _check_entry(line):
    _integer(line, "position", 0, INT32)
    for name in ("category", "library", "entry", "description", "outcome"):
        _text(line, name)
    if line["formatVersion"] >= 2:
        _text(line, "libraryPath")
    line["library"] = library_name(line["library"])
    if type(line.get("succeeded")) is not bool:
        raise LineError("entry 'succeeded' is %s, not a boolean" % _kind(line.get("succeeded")))
    _integer(line, "records", 0, INT32, nullable=True)
    line["milliseconds"] = _number(line, "milliseconds")
    line["recordMilliseconds"] = _number(line, "recordMilliseconds")


def _check_summary(line):
    for name in ("categories", "records", "entries"):
        _integer(line, name, 0, INT32)
    _integer(line, "entriesFailed", 0, INT32, nullable=True)
    _integer(line, "codePage", 0, INT32, nullable=True)
    line["durationMs"] = _number(line, "durationMs")
    if line.get("exitOutcome") is not None:
        _text(line, "exitOutcome")
    for name in ("module", "host"):
        part = _object(line, name, nullable=True) or {}
        if any(value is not None and type(value) is not str for value in part.values()):
            raise LineError("summary %r holds something else than texts" % name)
    if line["formatVersion"] == 1:
        line.update(kind="snapshot", baseCollectedAt=None, base=None, schedule=None, categoryNames=None,
                    added=0, removed=0, changed=0, entriesUnchanged=0)
        return
    kind = line.get("kind")
    if kind not in ("snapshot", "differential"):
        raise LineError("summary 'kind' is %s, not \"snapshot\" or \"differential\"" % json.dumps(kind))
    if kind == "snapshot":
        if line.get("baseCollectedAt") is not None:
            raise LineError("summary of a snapshot names a base collection")
        line["base"] = None
    else:
        line["base"] = parse_time(line.get("baseCollectedAt"), "baseCollectedAt")
    if line.get("schedule") is not None:
        _text(line, "schedule")
    names = line.get("categoryNames")
    if type(names) is not list or any(type(name) is not str for name in names):
        raise LineError("summary 'categoryNames' is not a list of texts")
    if len(set(names)) != len(names):
        raise LineError("summary 'categoryNames' names a category twice")
    for name in ("added", "removed", "changed"):
        _integer(line, name, 0, INT32)
    # The entries of a differential run that equal its base's and were not written; a host
    # that writes every entry leaves it out.
    if "entriesUnchanged" in line:
        _integer(line, "entriesUnchanged", 0, INT32)
        if kind == "snapshot" and line["entriesUnchanged"]:
            raise LineError("summary of a snapshot counts entries as unchanged")
    else:
        line["entriesUnchanged"] = 0


def _check_added(line):
    _text(line, "category")
    _integer(line, "classId", 0, UINT32)
    line["path"], line["occurrences"] = _path(line)
    _integer(line, "index", 0, INT32)
    record = _object(line, "record")
    check_record(record, "added 'record'")
    if record["name"] != line["path"][-1]:
        raise LineError("added 'record' is named otherwise than the end of its path")


def _check_removed(line):
    _text(line, "category")
    _integer(line, "classId", 0, UINT32)
    line["path"], line["occurrences"] = _path(line)
    line["before"] = _side(line, "before", with_records=True)


def _check_changed(line):
    _text(line, "category")
    _integer(line, "classId", 0, UINT32)
    line["path"], line["occurrences"] = _path(line)
    line["before"] = _side(line, "before")
    line["after"] = _side(line, "after")


_CHECKS = {"record": _check_record_line, "entry": _check_entry, "summary": _check_summary,
           "added": _check_added, "removed": _check_removed, "changed": _check_changed}
_FORMAT_1 = ("record", "entry", "summary")


def _has_lone_surrogate(line):
    """Whether a text of the line holds half a surrogate pair, which UTF-8 cannot hold."""
    try:
        json.dumps(line, ensure_ascii=False).encode("utf-8")
    except UnicodeEncodeError:
        return True
    return False


def parse_line(text):
    """The object of one line, checked; `at` holds its collectedAt as a time, `identity` the
    machine it is of: ("id", machineId) or ("name", computer name). Raises LineError."""
    try:
        line = json.loads(text, parse_constant=_refuse_constant)
    except RecursionError:
        raise LineError("nested too deeply to load") from None
    except LineError:
        raise
    except ValueError as error:
        raise LineError("not JSON: %s" % error) from None
    if not isinstance(line, dict):
        raise LineError("not a JSON object")
    if ("\\ud" in text or "\\uD" in text) and _has_lone_surrogate(line):
        raise LineError("holds an escape of half a surrogate pair (\\ud800 to \\udfff alone), which is no text")
    version = line.get("formatVersion")
    if type(version) is not int or version not in FORMAT_VERSIONS:
        raise LineError("format version %s, not 1 or 2" % json.dumps(version))
    kind = line.get("type")
    check = _CHECKS.get(kind) if isinstance(kind, str) else None
    if check is None or version == 1 and kind not in _FORMAT_1:
        raise LineError("unknown type %s" % json.dumps(kind))
    if not isinstance(line.get("machine"), str) or not isinstance(line.get("collectedAt"), str):
        raise LineError("names no machine or no time of collection (an archive of version 1 knows neither)")
    machine_id = line.get("machineId") if version >= 2 else None
    if machine_id is not None and not isinstance(machine_id, str):
        raise LineError("machineId is %s, not a text" % _kind(machine_id))
    line["identity"] = ("id", machine_id) if machine_id else ("name", line["machine"])
    line["at"] = parse_time(line["collectedAt"], "collectedAt")
    check(line)
    return line
