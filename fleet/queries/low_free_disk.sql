-- Which machines have under 10 % free disk: every drive in the current state whose free bytes
-- are less than a tenth of its size. Both values of all drives in one pass over the state.
WITH drives AS (
  SELECT total.id AS total, free.id AS free, total.path[1] AS drive
    FROM paths total
    JOIN paths free ON free.parent = total.parent AND free.name = 'Free bytes'
   WHERE total.category = 'Disk' AND total.depth = 2 AND total.name = 'Total bytes'
), sizes AS (
  SELECT s.machine, d.drive,
         numeric_or_null(max(s.value) FILTER (WHERE s.path = d.free)) AS free_bytes,
         numeric_or_null(max(s.value) FILTER (WHERE s.path = d.total)) AS total_bytes
    FROM drives d
    JOIN state s ON s.path IN (d.total, d.free)
   GROUP BY s.machine, d.drive
)
SELECT m.name AS machine, z.drive, z.free_bytes, z.total_bytes,
       round(100 * z.free_bytes / z.total_bytes, 1) AS free_percent
  FROM sizes z
  JOIN machines m ON m.id = z.machine
 WHERE z.total_bytes > 0 AND z.free_bytes < z.total_bytes / 10
 ORDER BY free_percent, machine, drive;
