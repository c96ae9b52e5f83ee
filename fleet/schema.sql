-- The fleet inventory: the collections of every machine, as veldrask-host's JSON lines carry
-- them (format version 1). Applied by `load.py --create-schema`; every statement may run again.

CREATE TABLE IF NOT EXISTS machines (
  id   bigserial PRIMARY KEY,
  name text NOT NULL UNIQUE  -- the computer name the host reported
);

-- One collection of one machine, known by its machine and its time: loading it again changes
-- nothing.
CREATE TABLE IF NOT EXISTS collections (
  id                 bigserial PRIMARY KEY,
  machine_id         bigint NOT NULL REFERENCES machines (id),
  collected_at       timestamptz NOT NULL,
  duration_ms        double precision,
  module_name        text,
  module_version     text,
  module_description text,
  host_version       text,
  code_page          integer,
  categories         integer NOT NULL,
  records            integer NOT NULL,  -- top records
  entries_failed     integer,
  exit_outcome       text,              -- success or partial; null when the result did not say
  loaded_at          timestamptz NOT NULL DEFAULT now(),
  UNIQUE (machine_id, collected_at)
);

-- One row per top record, with its whole subtree as the host wrote it:
-- {"name", "value", "attributes", "children": [...]}.
CREATE TABLE IF NOT EXISTS records (
  collection_id bigint NOT NULL REFERENCES collections (id) ON DELETE CASCADE,
  category      text NOT NULL,
  class_id      bigint NOT NULL,
  position      integer NOT NULL,  -- its place among the category's top records
  entry_order   integer,           -- null for a child's answer
  record        jsonb NOT NULL,
  PRIMARY KEY (collection_id, category, position)
);

-- Every record at every depth, known by its category and the path of names from its top record
-- down to it: {"Windows", "Build"}, {"C:\", "Free bytes"}.
CREATE TABLE IF NOT EXISTS record_values (
  collection_id bigint NOT NULL REFERENCES collections (id) ON DELETE CASCADE,
  category      text NOT NULL,
  position      integer NOT NULL,  -- its top record's
  node          integer NOT NULL,  -- its place in the top record's tree, parents first; 0 the top record
  path          text[] NOT NULL,
  value         text NOT NULL,
  attributes    bigint NOT NULL,
  PRIMARY KEY (collection_id, category, position, node)
);
-- Every collection holds each of its add-ons' fixed paths once, hundreds of them equally often:
-- the statistics must know them all, or the planner takes a path for rare and scans the table.
ALTER TABLE record_values ALTER COLUMN path SET STATISTICS 1000;

-- The add-on entries (or children asked) of a collection, in the order they ran.
CREATE TABLE IF NOT EXISTS entry_outcomes (
  collection_id       bigint NOT NULL REFERENCES collections (id) ON DELETE CASCADE,
  position            integer NOT NULL,
  category            text NOT NULL,
  library             text NOT NULL,
  entry               text NOT NULL,
  description         text NOT NULL,
  outcome             text NOT NULL,     -- success, no data, entry point not found, crashed: ..., ...
  succeeded           boolean NOT NULL,  -- success or no data
  records             integer,           -- null when the host could not tell
  milliseconds        double precision,
  record_milliseconds double precision,
  PRIMARY KEY (collection_id, position)
);

-- A record's value as a number, or null when it is not one.
CREATE OR REPLACE FUNCTION numeric_or_null(value text) RETURNS numeric
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN CASE WHEN value ~ '^[0-9]{1,30}(\.[0-9]{1,30})?$' THEN value::numeric END;

-- The latest collection of every machine, and what it holds.
CREATE OR REPLACE VIEW latest_collections AS
  SELECT DISTINCT ON (c.machine_id) m.name AS machine, c.*
    FROM collections c
    JOIN machines m ON m.id = c.machine_id
   ORDER BY c.machine_id, c.collected_at DESC;

CREATE OR REPLACE VIEW latest_records AS
  SELECT l.machine, l.machine_id, l.collected_at, r.*
    FROM latest_collections l
    JOIN records r ON r.collection_id = l.id;

CREATE OR REPLACE VIEW latest_record_values AS
  SELECT l.machine, l.machine_id, l.collected_at, v.*
    FROM latest_collections l
    JOIN record_values v ON v.collection_id = l.id;

CREATE OR REPLACE VIEW latest_entry_outcomes AS
  SELECT l.machine, l.machine_id, l.collected_at, e.*
    FROM latest_collections l
    JOIN entry_outcomes e ON e.collection_id = l.id;
