-- Which add-on entry fails where and since when: every entry that failed in a machine's latest
-- collection, with its outcome there and the first collection of its current run of failures
-- (the collections since its last success on that machine).
WITH failing AS (
  SELECT DISTINCT l.machine_id, l.machine, e.category, e.library, e.entry
    FROM latest_collections l
    JOIN entry_outcomes e ON e.collection_id = l.id
   WHERE NOT e.succeeded
), runs AS (
  -- Each collection of those machines that ran the entry; it failed there if one of its runs did.
  SELECT f.machine, f.category, f.library, f.entry, c.collected_at,
         bool_and(e.succeeded) AS succeeded,
         string_agg(DISTINCT e.outcome, '; ') FILTER (WHERE NOT e.succeeded) AS outcome
    FROM failing f
    JOIN collections c ON c.machine_id = f.machine_id
    JOIN entry_outcomes e ON e.collection_id = c.id AND e.category = f.category
                         AND e.library = f.library AND e.entry = f.entry
   GROUP BY f.machine, f.category, f.library, f.entry, c.collected_at
), streaks AS (
  SELECT r.*, max(r.collected_at) FILTER (WHERE r.succeeded)
                OVER (PARTITION BY r.machine, r.category, r.library, r.entry) AS last_success
    FROM runs r
)
SELECT category, library, entry, machine,
       (array_agg(outcome ORDER BY collected_at DESC))[1] AS outcome,
       min(collected_at) AS failing_since
  FROM streaks
 WHERE NOT succeeded AND collected_at > coalesce(last_success, '-infinity')
 GROUP BY category, library, entry, machine
 ORDER BY category, library, entry, failing_since, machine;
