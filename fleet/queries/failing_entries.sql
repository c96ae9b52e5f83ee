-- Which add-on entry fails where and since when: every entry that failed in the latest
-- collection that ran it on a machine, with its outcome there and the first collection of its
-- current run of failures (since its last success on that machine).
SELECT e.category, e.library, e.entry, m.name AS machine, f.outcome, f.since AS failing_since
  FROM failing_entries f
  JOIN entries e ON e.id = f.entry
  JOIN machines m ON m.id = f.machine
 ORDER BY e.category, e.library, e.entry, failing_since, machine;
