"""Puts a batch of complete collections into the fleet database: their rows copied into staging
tables of the loader's session, then applied to the state, the history and the log set-wise in
one transaction. A collection that does not fit the state (a differential one whose base is not
the state, a difference that does not match it) is taken out and the rest applied again; a
statement the database refuses is retried collection by collection, so that it refuses only the
collection that caused it."""

import datetime
import io
import time

import psycopg2

from fleetdictionary import first_line

DEADLOCK_TRIES = 3

STAGING = """
SET temp_buffers = '256MB';
-- A batch touches the rows of its machines, a few of the tables' keys: each looked up by its key,
-- never a merge join that reads a table's key from its start up to the batch's machines.
SET enable_mergejoin = off;
CREATE TEMP TABLE stage_collections (
  coll integer PRIMARY KEY, machine_id text, name text, collected_at timestamptz, format_version smallint,
  differential boolean, base_at timestamptz, schedule text, categories integer, roots integer[],
  category_count integer, records integer, added integer, removed integer, changed integer, entries integer,
  entries_failed integer, failed_entries jsonb, exit_outcome text, duration_ms double precision, module_name text,
  module_version text, module_description text, host_version text, code_page integer, entries_unchanged integer, base_entries integer,
  machine integer, present boolean NOT NULL DEFAULT false, held boolean NOT NULL DEFAULT false, refused text,
  refused_at timestamptz, has_newer boolean, state_categories integer,
  active boolean GENERATED ALWAYS AS (refused IS NULL AND NOT present AND NOT held) STORED);
CREATE TEMP TABLE stage_values (coll integer, root integer, path integer, attributes bigint, value text,
                                number numeric);
CREATE TEMP TABLE stage_removed (coll integer, path integer, records integer);
CREATE TEMP TABLE stage_changed (coll integer, path integer, before_attributes bigint, before_value text,
                                 after_attributes bigint, after_value text, after_number numeric);
CREATE TEMP TABLE stage_entries (coll integer, position integer, entry integer, outcome text, succeeded boolean,
                                 records integer);
CREATE TEMP TABLE batch_categories (coll integer, machine integer, root integer, at timestamptz, mode "char",
                                    entry_mode "char", had boolean NOT NULL DEFAULT false);
-- What the statements that look up one collection's rows of these need.
CREATE INDEX ON batch_categories (coll, root);
CREATE INDEX ON stage_entries (coll, position);
"""

COLLECTION_COLUMNS = ("coll, machine_id, name, collected_at, format_version, differential, base_at, schedule,"
                      " categories, roots, category_count, records, added, removed, changed, entries, entries_failed,"
                      " failed_entries, exit_outcome, duration_ms, module_name, module_version, module_description,"
                      " host_version, code_page, entries_unchanged")

# Each statement in its order; those that return rows give the collections that do not fit.
MACHINES = """
UPDATE stage_collections SET machine = NULL, present = false, has_newer = NULL, state_categories = NULL
 WHERE refused IS NULL AND NOT held;
-- A machine known by its name alone that reports a machineId now becomes the machine of that id.
UPDATE machines m SET machine_id = b.machine_id
  FROM (SELECT DISTINCT ON (name) machine_id, name FROM stage_collections
         WHERE machine_id IS NOT NULL AND active ORDER BY name, machine_id) b
 WHERE m.machine_id IS NULL AND m.name = b.name
   AND NOT EXISTS (SELECT 1 FROM machines x WHERE x.machine_id = b.machine_id);
INSERT INTO machines (machine_id, name, named_at)
SELECT machine_id, name, collected_at FROM stage_collections WHERE active ORDER BY machine_id, name
    ON CONFLICT DO NOTHING;
-- Each collection's machine looked up by its key (a join would read the whole of machines).
UPDATE stage_collections b SET machine = (SELECT m.id FROM machines m WHERE m.machine_id = b.machine_id)
 WHERE b.machine_id IS NOT NULL AND b.active;
UPDATE stage_collections b SET machine = (SELECT m.id FROM machines m WHERE m.machine_id IS NULL AND m.name = b.name)
 WHERE b.machine_id IS NULL AND b.active;
-- Loaders that load the same machine at once take turns.
SELECT count(*) FROM (SELECT id FROM machines WHERE id IN (SELECT machine FROM stage_collections WHERE active)
                       ORDER BY id FOR UPDATE) locked;
-- Whether the log holds the collection, and a later one of its machine, looked up by their key (a
-- join, or an EXISTS made a hashed subplan, would read the log's whole month).
UPDATE stage_collections b
   SET present = coalesce((SELECT true FROM collections c WHERE c.machine = b.machine AND c.collected_at = b.collected_at),
                          false),
       has_newer = EXISTS (SELECT 1 FROM collections x
                            WHERE x.machine = b.machine AND x.collected_at > least(b.collected_at, b.base_at))
 WHERE b.active;
ANALYZE stage_collections;
"""

# The differential collections whose base is not the state of their categories.
BASES = """
SELECT b.coll,
       CASE WHEN b.base_at >= b.collected_at THEN 'later'
            WHEN base.machine IS NULL THEN 'missing'
            WHEN later.at IS NOT NULL THEN 'newer'
            ELSE 'unset' END,
       coalesce(later.category, unset.category), later.at
  FROM stage_collections b
  LEFT JOIN collections base ON base.machine = b.machine AND base.collected_at = b.base_at
  LEFT JOIN category_sets covered ON covered.id = base.categories
  LEFT JOIN category_sets set_by ON set_by.id = base.state_categories
  LEFT JOIN LATERAL (
    SELECT x.collected_at AS at, p.category
      FROM collections x
      JOIN category_sets xs ON xs.id = x.state_categories
     CROSS JOIN unnest(xs.roots) AS xr (root)
      JOIN paths p ON p.id = xr.root
     WHERE b.has_newer AND x.machine = b.machine AND x.collected_at > b.base_at
       AND xr.root = ANY (b.roots) AND xr.root = ANY (covered.roots)
     ORDER BY x.collected_at LIMIT 1) later ON true
  LEFT JOIN LATERAL (
    SELECT p.category
      FROM unnest(b.roots) AS r (root)
      JOIN paths p ON p.id = r.root
     WHERE r.root = ANY (covered.roots) AND NOT r.root = ANY (coalesce(set_by.roots, '{}'))
     LIMIT 1) unset ON true
 WHERE b.active AND b.differential
   AND (b.base_at >= b.collected_at OR base.machine IS NULL OR later.at IS NOT NULL OR unset.category IS NOT NULL);
"""

# How each collection sets the state of each of its categories: k keeps a state that a newer
# collection set, d applies the differences to its base's state, r replaces the state. The
# entries of a category likewise, but for a differential collection that wrote every entry that
# ran: its entries replace the base's.
CATEGORIES = """
TRUNCATE batch_categories;
INSERT INTO batch_categories (coll, machine, root, at, mode, entry_mode)
SELECT coll, machine, root, at, mode, CASE WHEN mode = 'd' AND unchanged = 0 THEN 'r' ELSE mode END
  FROM (
SELECT b.coll, b.machine, r.root, b.collected_at AS at, b.entries_unchanged AS unchanged,
       CASE WHEN newer.root IS NOT NULL THEN 'k' WHEN b.differential AND r.root = ANY (covered.roots) THEN 'd' ELSE 'r' END
         AS mode
  FROM stage_collections b
 CROSS JOIN unnest(b.roots) AS r (root)
  LEFT JOIN collections base ON b.differential AND base.machine = b.machine AND base.collected_at = b.base_at
  LEFT JOIN category_sets covered ON covered.id = base.categories
  LEFT JOIN LATERAL (
    SELECT xr.root
      FROM collections x
      JOIN category_sets xs ON xs.id = x.state_categories
     CROSS JOIN unnest(xs.roots) AS xr (root)
     WHERE b.has_newer AND x.machine = b.machine AND x.collected_at > b.collected_at AND xr.root = r.root
     LIMIT 1) newer ON true
 WHERE b.active) modes;
-- Each machine's rows looked up by its key: a new machine has none.
UPDATE batch_categories bc SET had = true
  FROM (SELECT DISTINCT b.machine, q.root
          FROM (SELECT DISTINCT machine FROM batch_categories WHERE mode = 'r') b
         CROSS JOIN LATERAL (SELECT s.path FROM state s WHERE s.machine = b.machine OFFSET 0) s
          JOIN paths q ON q.id = s.path) h
 WHERE bc.mode = 'r' AND h.machine = bc.machine AND h.root = bc.root;
ANALYZE batch_categories;
"""

# How the rows of each category of the batch go: straight into the state (by COPY) for a
# category the machine has no state of, whose records are its state; into stage_values for the
# others, which are compared with the state; nowhere for one whose newer state stays.
ROUTES = "SELECT coll, root, machine, mode = 'r' AND NOT had FROM batch_categories WHERE mode <> 'k'"

# A category replaced: what is gone, what changed and what is new, each in the history.
REPLACED = """
WITH gone AS (
  DELETE FROM state s USING batch_categories bc, paths q
   WHERE bc.mode = 'r' AND bc.had AND s.machine = bc.machine AND q.id = s.path AND q.root = bc.root
     AND NOT EXISTS (SELECT 1 FROM stage_values v WHERE v.coll = bc.coll AND v.path = s.path)
  RETURNING s.machine, bc.at, s.path, s.attributes, s.value)
INSERT INTO changes (machine, at, path, before_attributes, before_value) SELECT * FROM gone;
WITH differing AS (
  SELECT bc.machine, bc.at, v.path, o.attributes AS oa, o.value AS ov, v.attributes AS na, v.value AS nv,
         v.number AS nn
    FROM stage_values v
    JOIN batch_categories bc ON bc.coll = v.coll AND bc.root = v.root
    JOIN state o ON o.machine = bc.machine AND o.path = v.path
   WHERE bc.mode = 'r' AND bc.had AND (o.attributes <> v.attributes OR o.value <> v.value)),
updated AS (
  UPDATE state s SET attributes = d.na, value = d.nv, number = d.nn
    FROM differing d WHERE s.machine = d.machine AND s.path = d.path)
INSERT INTO changes SELECT machine, at, path, oa, ov, na, nv FROM differing;
WITH added AS (
  INSERT INTO state (machine, path, attributes, value, number)
  SELECT bc.machine, v.path, v.attributes, v.value, v.number
    FROM stage_values v JOIN batch_categories bc ON bc.coll = v.coll AND bc.root = v.root
   WHERE bc.mode = 'r' AND bc.had
      ON CONFLICT (machine, path) DO NOTHING
  RETURNING machine, path, attributes, value)
INSERT INTO changes (machine, at, path, after_attributes, after_value)
SELECT a.machine, b.collected_at, a.path, a.attributes, a.value
  FROM added a JOIN stage_collections b ON b.machine = a.machine AND b.active;
"""

# The differences of differential collections, each checked against the state it changes: the
# collections whose lines do not match it.
DIFFERENCES = """
WITH gone AS (
  DELETE FROM state s USING stage_removed r, stage_collections b, paths p, paths q, batch_categories bc
   WHERE b.coll = r.coll AND b.active AND p.id = r.path AND bc.coll = r.coll AND bc.root = p.root AND bc.mode = 'd'
     AND s.machine = b.machine AND q.id = s.path AND q.root = p.root AND q.depth >= p.depth
     AND q.path[1:p.depth] = p.path AND q.occurrences[1:p.depth] = p.occurrences
  RETURNING r.coll, r.path AS removed, s.machine, b.collected_at, s.path, s.attributes, s.value),
logged AS (
  INSERT INTO changes (machine, at, path, before_attributes, before_value)
  SELECT machine, collected_at, path, attributes, value FROM gone),
counted AS (SELECT coll, removed, count(*) AS records FROM gone GROUP BY coll, removed)
SELECT r.coll, 'removed', p.path
  FROM stage_removed r JOIN stage_collections b ON b.coll = r.coll AND b.active JOIN paths p ON p.id = r.path
  LEFT JOIN counted c ON c.coll = r.coll AND c.removed = r.path
 WHERE coalesce(c.records, 0) <> r.records;
WITH updated AS (
  UPDATE state s SET attributes = c.after_attributes, value = c.after_value, number = c.after_number
    FROM stage_changed c
    JOIN stage_collections b ON b.coll = c.coll AND b.active
    JOIN paths p ON p.id = c.path
    JOIN batch_categories bc ON bc.coll = c.coll AND bc.root = p.root AND bc.mode = 'd'
   WHERE s.machine = b.machine AND s.path = c.path
     AND s.attributes = c.before_attributes AND s.value = c.before_value
  RETURNING c.coll, s.machine, b.collected_at, s.path, c.before_attributes, c.before_value, c.after_attributes,
            c.after_value),
logged AS (
  INSERT INTO changes SELECT machine, collected_at, path, before_attributes, before_value, after_attributes,
                             after_value FROM updated)
SELECT c.coll, 'changed', p.path
  FROM stage_changed c JOIN stage_collections b ON b.coll = c.coll AND b.active JOIN paths p ON p.id = c.path
 WHERE NOT EXISTS (SELECT 1 FROM updated u WHERE u.coll = c.coll AND u.path = c.path);
WITH added AS (
  INSERT INTO state (machine, path, attributes, value, number)
  SELECT bc.machine, v.path, v.attributes, v.value, v.number
    FROM stage_values v JOIN batch_categories bc ON bc.coll = v.coll AND bc.root = v.root
   WHERE bc.mode = 'd'
      ON CONFLICT (machine, path) DO NOTHING
  RETURNING machine, path, attributes, value),
logged AS (
  INSERT INTO changes (machine, at, path, after_attributes, after_value)
  SELECT a.machine, b.collected_at, a.path, a.attributes, a.value
    FROM added a JOIN stage_collections b ON b.machine = a.machine AND b.active)
SELECT v.coll, 'added', p.path
  FROM stage_values v
  JOIN batch_categories bc ON bc.coll = v.coll AND bc.root = v.root AND bc.mode = 'd'
  JOIN paths p ON p.id = v.path
 WHERE NOT EXISTS (SELECT 1 FROM added a WHERE a.machine = bc.machine AND a.path = v.path);
-- A differential collection that takes the entries it did not write from its base: each entry
-- line at one of the base's positions is the base's entry there (those after are new), and the
-- base ran as many as it left out and wrote at its positions.
UPDATE stage_collections b SET base_entries = (
  SELECT count(*)
    FROM batch_categories bc JOIN entries e ON e.root = bc.root
    JOIN machine_entries me ON me.machine = bc.machine AND me.entry = e.id
   WHERE bc.coll = b.coll AND bc.entry_mode = 'd')
 WHERE b.active AND b.differential AND b.entries_unchanged > 0;
SELECT s.coll, 'entry', ARRAY[s.position::text, e.category, e.library, e.entry]
  FROM stage_entries s
  JOIN entries e ON e.id = s.entry
  JOIN batch_categories bc ON bc.coll = s.coll AND bc.root = e.root AND bc.entry_mode = 'd'
  JOIN stage_collections b ON b.coll = s.coll
 WHERE s.position < b.base_entries
   AND NOT EXISTS (SELECT 1 FROM machine_entries me
                    WHERE me.machine = bc.machine AND me.entry = s.entry AND me.position = s.position);
SELECT b.coll, 'entries', ARRAY[b.entries_unchanged, b.base_entries, written.lines]::text[]
  FROM stage_collections b
 CROSS JOIN LATERAL (
   SELECT count(*) AS lines
     FROM stage_entries s JOIN entries e ON e.id = s.entry
     JOIN batch_categories bc ON bc.coll = s.coll AND bc.root = e.root AND bc.entry_mode = 'd'
    WHERE s.coll = b.coll AND s.position < b.base_entries) written
 WHERE b.active AND b.differential AND b.entries_unchanged > 0
   AND b.base_entries <> b.entries_unchanged + written.lines;
"""

# The entries, the log of the runs and the machines' names.
LOG = """
-- The log's failed entries of a differential collection that did not write every entry: with
-- those of its base that it did not write.
UPDATE stage_collections b SET failed_entries = f.failed
  FROM (SELECT b2.coll, jsonb_agg(x.item ORDER BY (x.item ->> 'position')::integer) AS failed
          FROM stage_collections b2
         CROSS JOIN LATERAL (
           SELECT item FROM jsonb_array_elements(b2.failed_entries) AS item
            UNION ALL
           SELECT jsonb_build_object('position', me.position, 'category', e.category, 'library', e.library,
                                     'entry', e.entry, 'outcome', me.outcome)
             FROM batch_categories bc JOIN entries e ON e.root = bc.root
             JOIN machine_entries me ON me.machine = bc.machine AND me.entry = e.id
            WHERE bc.coll = b2.coll AND bc.entry_mode = 'd' AND NOT me.succeeded
              AND NOT EXISTS (SELECT 1 FROM stage_entries s WHERE s.coll = b2.coll AND s.position = me.position)) x
         WHERE b2.active AND b2.differential AND b2.entries_unchanged > 0
         GROUP BY b2.coll) f
 WHERE b.coll = f.coll;
-- The entries each machine ran: replaced per category, or those written set.
DELETE FROM machine_entries me USING batch_categories bc, entries e
 WHERE bc.entry_mode = 'r' AND me.machine = bc.machine AND e.id = me.entry AND e.root = bc.root;
INSERT INTO machine_entries (machine, entry, position, outcome, succeeded, records)
SELECT bc.machine, s.entry, s.position, s.outcome, s.succeeded, s.records
  FROM stage_entries s JOIN entries e ON e.id = s.entry
  JOIN batch_categories bc ON bc.coll = s.coll AND bc.root = e.root AND bc.entry_mode = 'r'
 ORDER BY bc.machine, s.entry, s.position;
UPDATE machine_entries me SET outcome = s.outcome, succeeded = s.succeeded, records = s.records
  FROM stage_entries s JOIN entries e ON e.id = s.entry
  JOIN batch_categories bc ON bc.coll = s.coll AND bc.root = e.root AND bc.entry_mode = 'd'
 WHERE me.machine = bc.machine AND me.entry = s.entry AND me.position = s.position;
INSERT INTO machine_entries (machine, entry, position, outcome, succeeded, records)
SELECT bc.machine, s.entry, s.position, s.outcome, s.succeeded, s.records
  FROM stage_entries s JOIN entries e ON e.id = s.entry
  JOIN batch_categories bc ON bc.coll = s.coll AND bc.root = e.root AND bc.entry_mode = 'd'
    ON CONFLICT (machine, entry, position) DO NOTHING;
-- An entry that ran fails on the machine now when one of its runs failed (a procedure registered
-- twice runs twice), with the outcomes of those runs; since the first collection that found it
-- failing after its last success.
WITH touched AS (
  SELECT DISTINCT bc.machine, s.entry, bc.at
    FROM stage_entries s JOIN entries e ON e.id = s.entry
    JOIN batch_categories bc ON bc.coll = s.coll AND bc.root = e.root AND bc.entry_mode <> 'k'),
outcomes AS (
  SELECT t.machine, t.entry, t.at,
         string_agg(DISTINCT me.outcome COLLATE "C", '; ' ORDER BY me.outcome COLLATE "C") FILTER (WHERE NOT me.succeeded)
           AS outcome
    FROM touched t JOIN machine_entries me ON me.machine = t.machine AND me.entry = t.entry
   GROUP BY t.machine, t.entry, t.at),
recovered AS (
  DELETE FROM failing_entries f USING outcomes o WHERE f.machine = o.machine AND f.entry = o.entry AND o.outcome IS NULL)
INSERT INTO failing_entries (machine, entry, outcome, since)
SELECT machine, entry, outcome, at FROM outcomes WHERE outcome IS NOT NULL ORDER BY machine, entry
    ON CONFLICT (machine, entry) DO UPDATE SET outcome = EXCLUDED.outcome
 WHERE failing_entries.outcome <> EXCLUDED.outcome;
-- The categories whose state a collection set: all of them but those a newer one set.
UPDATE stage_collections b SET state_categories = b.categories
 WHERE b.active AND NOT EXISTS (SELECT 1 FROM batch_categories bc WHERE bc.coll = b.coll AND bc.mode = 'k');
INSERT INTO category_sets (names, roots)
SELECT DISTINCT array_agg(p.name ORDER BY array_position(b.roots, bc.root)),
       array_agg(bc.root ORDER BY array_position(b.roots, bc.root))
  FROM batch_categories bc JOIN stage_collections b ON b.coll = bc.coll AND b.active JOIN paths p ON p.id = bc.root
 WHERE bc.mode <> 'k' AND b.state_categories IS NULL
 GROUP BY bc.coll
    ON CONFLICT (names) DO NOTHING;
UPDATE stage_collections b SET state_categories = s.id
  FROM (SELECT bc.coll, array_agg(bc.root ORDER BY array_position(b2.roots, bc.root)) AS roots
          FROM batch_categories bc JOIN stage_collections b2 ON b2.coll = bc.coll AND b2.active
         WHERE bc.mode <> 'k' AND b2.state_categories IS NULL
         GROUP BY bc.coll) a
  JOIN category_sets s ON s.roots = a.roots
 WHERE b.coll = a.coll;
-- A machine renamed: the batch's machines looked up by their key (a join would read all machines).
UPDATE machines m SET name = b.name, named_at = b.collected_at
  FROM stage_collections b
 WHERE b.active AND m.id = b.machine AND m.machine_id IS NOT NULL AND m.name <> b.name
   AND m.id = ANY ((SELECT array_agg(machine) FROM stage_collections WHERE active)::integer[])
   AND NOT EXISTS (SELECT 1 FROM collections x WHERE x.machine = m.id AND x.collected_at > b.collected_at);
"""


def answer_rows(table, key, columns, now):
    """The statement that sets the rows of table (an answer's table) of the batch's machines to
    those that now (a query of the batch's machines, of key then columns) gives: the others
    deleted, the changed ones updated."""
    return """
WITH batch AS (SELECT array_agg(DISTINCT machine) AS machines FROM stage_collections WHERE active),
now AS (%(now)s),
gone AS (
  DELETE FROM %(table)s x
   USING (SELECT %(key)s FROM %(table)s WHERE machine = ANY ((SELECT machines FROM batch)::integer[])
          EXCEPT SELECT %(key)s FROM now) g
   WHERE %(matched)s)
INSERT INTO %(table)s (%(key)s, %(columns)s)
SELECT * FROM now ORDER BY %(key)s
    ON CONFLICT (%(key)s) DO UPDATE SET %(set)s
 WHERE (%(old)s) IS DISTINCT FROM (%(new)s);
""" % dict(table=table, key=", ".join(key), columns=", ".join(columns), now=now,
           matched=" AND ".join("x.%s = g.%s" % (k, k) for k in key),
           set=", ".join("%s = EXCLUDED.%s" % (c, c) for c in columns),
           old=", ".join("%s.%s" % (table, c) for c in columns), new=", ".join("EXCLUDED." + c for c in columns))


# What the example queries read, again from the state and the failing entries of the batch's
# machines (and their names), each looked up by its key.
BATCH_MACHINES = "(SELECT machines FROM batch)::integer[]"
ANSWERS = (answer_rows("windows_builds", ("machine",), ("name", "version", "build"), """
  SELECT m.id AS machine, m.name, v.value AS version, b.value AS build
    FROM machines m
    JOIN state v ON v.machine = m.id
     AND v.path = (SELECT id FROM paths WHERE category = 'Windows' AND path = '{Windows,Version}' AND occurrences = '{1,1}')
    JOIN state b ON b.machine = m.id
     AND b.path = (SELECT id FROM paths WHERE category = 'Windows' AND path = '{Windows,Build}' AND occurrences = '{1,1}')
   WHERE m.id = ANY (%s)""" % BATCH_MACHINES)
           + answer_rows("drives", ("machine", "path"), ("name", "drive", "free_bytes", "total_bytes"), """
  SELECT m.id AS machine, d.total AS path, m.name, d.drive, f.number AS free_bytes, s.number AS total_bytes
    FROM machines m
   CROSS JOIN (SELECT total.id AS total, free.id AS free, total.path[1] AS drive
                 FROM paths total
                 JOIN paths free ON free.parent = total.parent AND free.name = 'Free bytes' AND free.occurrence = 1
                WHERE total.category = 'Disk' AND total.depth = 2 AND total.name = 'Total bytes'
                  AND total.occurrence = 1) d
   CROSS JOIN LATERAL (SELECT number FROM state WHERE machine = m.id AND path = d.total) s
   CROSS JOIN LATERAL (SELECT number FROM state WHERE machine = m.id AND path = d.free) f
   WHERE m.id = ANY (%s)""" % BATCH_MACHINES)
           + answer_rows("entry_failures", ("machine", "entry"),
                         ("category", "library", "entry_point", "name", "outcome", "since"), """
  SELECT f.machine, f.entry, e.category, e.library, e.entry AS entry_point, m.name, f.outcome, f.since
    FROM failing_entries f
    JOIN machines m ON m.id = f.machine
    JOIN entries e ON e.id = f.entry
   WHERE f.machine = ANY (%s)""" % BATCH_MACHINES))

# The log of the runs.
RUNS = """
INSERT INTO collections (machine, collected_at, machine_name, format_version, differential, base_collected_at,
                         schedule, categories, state_categories, category_count, records, added, removed, changed,
                         entries, entries_unchanged, entries_failed, failed_entries, exit_outcome, duration_ms, module_name,
                         module_version, module_description, host_version, code_page)
SELECT machine, collected_at, name, format_version, differential, base_at, schedule, categories, state_categories,
       category_count, records, added, removed, changed, entries, entries_unchanged, entries_failed, failed_entries,
       exit_outcome,
       duration_ms, module_name, module_version, module_description, host_version, code_page
  FROM stage_collections WHERE active;
"""


class DatabaseLost(Exception):
    """The connection to the database is gone."""


class StageRefused(Exception):
    """The database refused the rows of a batch; the text says why."""


def statements(text):
    """The statements of a script, each without its comment lines."""
    result = []
    for statement in text.split(";\n"):
        lines = [line for line in statement.splitlines() if line.strip() and not line.lstrip().startswith("--")]
        if lines:
            result.append("\n".join(lines))
    return result


def _is_lost(connection, error):
    code = getattr(error, "pgcode", None) or ""
    return bool(connection.closed) or code.startswith("08") or code in ("57P01", "57P02", "57P03")


def _retryable(error):
    return (getattr(error, "pgcode", None) or "").startswith("40")  # deadlock, serialization failure


class Store:
    def __init__(self, connection):
        self.connection = connection
        connection.autocommit = True
        self.months = set()
        with connection.cursor() as cursor:
            cursor.execute(STAGING)
        self.plan = [statements(part) for part in (MACHINES, CATEGORIES, REPLACED, LOG + ANSWERS + RUNS)]
        self.batch = {}
        self.bases = statements(BASES)[0]
        self.differences = statements(DIFFERENCES)

    @staticmethod
    def _copy(cursor, table, columns, rows):
        if rows:
            _copy_data(cursor, table, columns, ("\n".join(rows) + "\n").encode("utf-8"))

    def stage(self, batch):
        """Copies the rows of batch, [(coll, Collection)], into the staging tables. Raises
        StageRefused or DatabaseLost."""
        try:
            self._stage(batch)
        except psycopg2.Error as error:
            if _is_lost(self.connection, error):
                raise DatabaseLost(first_line(error)) from None
            raise StageRefused(first_line(error)) from None

    def _stage(self, batch):
        with self.connection.cursor() as cursor:
            self.batch = dict(batch)
            cursor.execute("TRUNCATE stage_collections, stage_removed, stage_changed, stage_entries")
            self._copy(cursor, "stage_collections", COLLECTION_COLUMNS,
                       [collection.collection_row(coll) for coll, collection in batch])
            removed, changed, entries = [], [], []
            for coll, collection in batch:
                prefix = "%d\t" % coll
                removed.extend(prefix + row for row in collection.removed)
                changed.extend(prefix + row for row in collection.changed)
                entries.extend(prefix + row for row in collection.entry_rows)
            self._copy(cursor, "stage_removed", "coll, path, records", removed)
            self._copy(cursor, "stage_changed", "coll, path, before_attributes, before_value, after_attributes,"
                       " after_value, after_number", changed)
            self._copy(cursor, "stage_entries", "coll, position, entry, outcome, succeeded, records", entries)
            cursor.execute("ANALYZE stage_collections, stage_removed, stage_changed, stage_entries")
            for coll, collection in batch:
                month = collection.at.strftime("%Y-%m")
                if month not in self.months:
                    cursor.execute("SELECT make_history_month(%s)", (collection.at,))
                    self.months.add(month)

    def apply(self, batch):
        """Applies what stage() staged. Returns {coll: (outcome, detail)}: ("loaded", None),
        ("present", None) or ("refused", reason). Raises DatabaseLost."""
        outcomes = {}
        try:
            done = self._apply_tries(outcomes)
            if done is None:
                # A statement was refused: each collection alone, so that only its own is refused.
                for coll in [coll for coll, _ in batch if coll not in outcomes]:
                    self._set("UPDATE stage_collections SET held = (coll <> %s)", (coll,))
                    alone = self._apply_tries(outcomes)
                    if alone is None:
                        outcomes[coll] = ("refused", self.last_error)
                        self._set("UPDATE stage_collections SET refused = %s WHERE coll = %s", (self.last_error, coll))
                    else:
                        outcomes.update(alone)
                self._set("UPDATE stage_collections SET held = false", ())
            else:
                outcomes.update(done)
            return outcomes
        except psycopg2.Error as error:
            if _is_lost(self.connection, error):
                raise DatabaseLost(first_line(error)) from None
            raise

    def _set(self, sql, args):
        with self.connection.cursor() as cursor:
            cursor.execute(sql, args)

    def _apply_tries(self, outcomes):
        """Runs the transaction until it commits: {coll: outcome} of what it loaded; None when
        the database refused a statement (its text in last_error). Collections that do not fit
        go into outcomes as refused."""
        tries = 0
        while True:
            try:
                misfits, done = self._transaction()
            except psycopg2.Error as error:
                self._rollback()
                if _is_lost(self.connection, error):
                    raise
                if _retryable(error) and tries < DEADLOCK_TRIES:
                    tries += 1
                    time.sleep(0.05 * tries)
                    continue
                self.last_error = first_line(error)
                return None
            if not misfits:
                return done
            for coll, reason in misfits.items():
                outcomes[coll] = ("refused", reason)
                self._set("UPDATE stage_collections SET refused = %s WHERE coll = %s", (reason, coll))

    def _values(self, cursor):
        """The rows of the records: COPY straight into the state where they are a category's
        first state, else into stage_values."""
        cursor.execute(ROUTES)
        direct, staged = [], []
        for coll, root, machine, first in cursor.fetchall():
            rows = self.batch[coll].values.get(root)
            if not rows:
                continue
            if first:
                prefix = "%d\t" % machine
            else:
                prefix = "%d\t%d\t" % (coll, root)
            (direct if first else staged).extend((prefix, ("\n" + prefix).join(rows), "\n"))
        cursor.execute("TRUNCATE stage_values")
        if staged:
            _copy_data(cursor, "stage_values", "coll, root, path, attributes, value, number",
                       "".join(staged).encode("utf-8"))
            cursor.execute("ANALYZE stage_values")
        if direct:
            _copy_data(cursor, "state", "machine, path, attributes, value, number", "".join(direct).encode("utf-8"))

    def _rollback(self):
        if not self.connection.closed:
            try:
                with self.connection.cursor() as cursor:
                    cursor.execute("ROLLBACK")
            except psycopg2.Error:
                pass

    def _transaction(self):
        """One try at the batch: ({coll: reason} of the collections that do not fit, rolled
        back then; or {} and {coll: outcome} once committed)."""
        misfits = {}
        with self.connection.cursor() as cursor:
            cursor.execute("BEGIN")
            for sql in self.plan[0]:
                cursor.execute(sql)
            cursor.execute(self.bases)
            for coll, problem, category, at in cursor.fetchall():
                misfits[coll] = base_reason(problem, category, at)
            if misfits:
                cursor.execute("ROLLBACK")
                return misfits, None
            for sql in self.plan[1]:
                cursor.execute(sql)
            self._values(cursor)
            for sql in self.plan[2]:
                cursor.execute(sql)
            for sql in self.differences:
                cursor.execute(sql)
                for coll, kind, path in cursor.fetchall() if cursor.description else ():
                    misfits.setdefault(coll, difference_reason(kind, path))
            if misfits:
                cursor.execute("ROLLBACK")
                return misfits, None
            for sql in self.plan[3]:
                cursor.execute(sql)
            cursor.execute("SELECT coll, present FROM stage_collections WHERE refused IS NULL AND NOT held")
            done = {coll: ("present" if present else "loaded", None) for coll, present in cursor.fetchall()}
            cursor.execute("COMMIT")
        return {}, done


def _copy_data(cursor, table, columns, data):
    """COPY of data, handed over in one piece (a read of a few KiB at a time would wait for the
    interpreter's lock again at each)."""
    cursor.copy_expert("COPY %s (%s) FROM STDIN" % (table, columns), io.BytesIO(data), size=max(len(data), 8192))


def moment_text(at):
    at = at.astimezone(datetime.timezone.utc)
    text = at.strftime("%Y-%m-%dT%H:%M:%S")
    micro = at.microsecond
    if micro % 1000 == 0:
        text += ".%03d" % (micro // 1000)
    else:
        text += ".%06d" % micro
    return text + "Z"


def base_reason(problem, category, at):
    if problem == "later":
        return "its base collection is not older than itself"
    if problem == "missing":
        return "its base collection is not loaded"
    if problem == "newer":
        return "the state of category %s is the collection's at %s, not its base's" % (category, moment_text(at))
    return "the state of category %s was not set by its base collection" % category


def difference_reason(kind, path):
    if kind == "entry":
        return ("its entry line at position %s (%s, %s, %s) is not the entry its base ran there"
                % tuple(path))
    if kind == "entries":
        return ("it counts %s entries as unchanged, and its base ran %s of which it wrote %s" % tuple(path))
    where = "/".join(path)
    if kind == "removed":
        return "it removes %s, which its base holds otherwise" % where
    if kind == "changed":
        return "it changes %s, which its base holds otherwise" % where
    return "it adds %s, which its base holds already" % where
