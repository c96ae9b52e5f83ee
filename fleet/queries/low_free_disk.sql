-- Which machines have under 10 % free disk: every drive of a latest collection whose free bytes
-- are less than a tenth of its size.
SELECT total.machine, total.path[1] AS drive,
       numeric_or_null(free.value) AS free_bytes, numeric_or_null(total.value) AS total_bytes,
       round(100 * numeric_or_null(free.value) / numeric_or_null(total.value), 1) AS free_percent
  FROM latest_record_values total
  JOIN record_values free
    ON free.collection_id = total.collection_id AND free.category = 'Disk'
   AND free.position = total.position AND free.path = ARRAY[total.path[1], 'Free bytes']
 WHERE total.category = 'Disk' AND cardinality(total.path) = 2 AND total.path[2] = 'Total bytes'
   AND numeric_or_null(total.value) > 0
   AND numeric_or_null(free.value) < numeric_or_null(total.value) / 10
 ORDER BY free_percent, total.machine, drive;
