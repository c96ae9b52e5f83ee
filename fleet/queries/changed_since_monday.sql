-- What changed on this machine since Monday (the start of this week in the session's time
-- zone): every record added, removed or changed, oldest first.
--   psql -v machine=PC-00042 -f fleet/queries/changed_since_monday.sql
SELECT c.at, p.category, p.path, p.occurrences,
       CASE WHEN c.before_value IS NULL THEN 'added' WHEN c.after_value IS NULL THEN 'removed' ELSE 'changed' END
         AS change,
       c.before_value, c.after_value
  FROM changes c
  JOIN paths p ON p.id = c.path
 WHERE c.machine IN (SELECT id FROM machines WHERE name = :'machine')
   AND c.at >= date_trunc('week', now())
 ORDER BY c.at, p.category, p.path, p.occurrences;
