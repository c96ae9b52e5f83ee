-- Which machines run which Windows build: per version and build, how many machines and which
-- (their names), from each machine's current state.
WITH version AS (
  SELECT s.machine, s.value
    FROM paths p CROSS JOIN LATERAL state_of(p.id) s
   WHERE p.category = 'Windows' AND p.path = '{Windows,Version}' AND p.occurrences = '{1,1}'
), build AS (
  SELECT s.machine, s.value
    FROM paths p CROSS JOIN LATERAL state_of(p.id) s
   WHERE p.category = 'Windows' AND p.path = '{Windows,Build}' AND p.occurrences = '{1,1}'
)
SELECT v.value AS version, b.value AS build, count(*) AS machines,
       array_agg(m.name ORDER BY m.name COLLATE "C") AS names
  FROM version v
  JOIN build b ON b.machine = v.machine
  JOIN machines m ON m.id = v.machine
 GROUP BY v.value, b.value
 ORDER BY machines DESC, version, build;
