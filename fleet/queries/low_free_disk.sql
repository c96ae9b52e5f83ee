-- Which machines have under 10 % free disk: every drive in the current state whose free bytes
-- are less than a tenth of its size.
WITH drives AS (
  SELECT total.id AS total, free.id AS free, total.path[1] AS drive
    FROM paths total
    JOIN paths free ON free.parent = total.parent AND free.name = 'Free bytes'
   WHERE total.category = 'Disk' AND total.depth = 2 AND total.name = 'Total bytes'
)
SELECT m.name AS machine, d.drive,
       numeric_or_null(free.value) AS free_bytes, numeric_or_null(total.value) AS total_bytes,
       round(100 * numeric_or_null(free.value) / numeric_or_null(total.value), 1) AS free_percent
  FROM drives d
  JOIN state total ON total.path = d.total
  JOIN state free ON free.machine = total.machine AND free.path = d.free
  JOIN machines m ON m.id = total.machine
 WHERE numeric_or_null(total.value) > 0
   AND numeric_or_null(free.value) < numeric_or_null(total.value) / 10
 ORDER BY free_percent, machine, drive;
