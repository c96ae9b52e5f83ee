-- Which machines have under 10 % free disk: every drive in the current state whose free bytes
-- are less than a tenth of its size (drives, which the loader keeps), read from an index that
-- holds those drives alone in the order of the answer. A drive of a machine whose name and
-- drive are too long for it (thousands of characters) is read from the table and sorted; each
-- part ordered by itself lets the two be merged in the order of the answer.
SELECT * FROM (
  (SELECT name AS machine, drive, free_bytes, total_bytes, round(100 * free_bytes / total_bytes, 1) AS free_percent
     FROM drives
    WHERE total_bytes > 0 AND free_bytes < total_bytes / 10 AND octet_length(name) + octet_length(drive) <= 2000
    ORDER BY round(100 * free_bytes / total_bytes, 1), name, drive)
  UNION ALL
  (SELECT name, drive, free_bytes, total_bytes, round(100 * free_bytes / total_bytes, 1)
     FROM drives
    WHERE total_bytes > 0 AND free_bytes < total_bytes / 10 AND octet_length(name) + octet_length(drive) > 2000
    ORDER BY round(100 * free_bytes / total_bytes, 1), name, drive)) low
 ORDER BY free_percent, machine, drive;
