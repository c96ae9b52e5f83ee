-- Which machines have under 10 % free disk: every drive in the current state whose free bytes
-- are less than a tenth of its size.
WITH drives AS (
  SELECT total.id AS total, free.id AS free, total.path[1] AS drive
    FROM paths total
    JOIN paths free ON free.parent = total.parent AND free.name = 'Free bytes' AND free.occurrence = 1
   WHERE total.category = 'Disk' AND total.depth = 2 AND total.name = 'Total bytes' AND total.occurrence = 1
)
SELECT m.name AS machine, d.drive, f.number AS free_bytes, t.number AS total_bytes,
       round(100 * f.number / t.number, 1) AS free_percent
  FROM drives d
 CROSS JOIN LATERAL state_of(d.total) t
  JOIN LATERAL state_of(d.free) f ON f.machine = t.machine
  JOIN machines m ON m.id = t.machine
 WHERE t.number > 0 AND f.number < t.number / 10
 ORDER BY free_percent, machine, drive;
