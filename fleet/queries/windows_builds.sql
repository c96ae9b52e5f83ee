-- Which machines run which Windows build: per version and build, how many machines and which,
-- from each machine's current state (both values in one pass over it).
WITH windows AS (
  SELECT s.machine,
         max(s.value) FILTER (WHERE p.name = 'Version') AS version,
         max(s.value) FILTER (WHERE p.name = 'Build') AS build
    FROM paths p
    JOIN state s ON s.path = p.id
   WHERE p.category = 'Windows' AND p.path IN ('{Windows,Version}', '{Windows,Build}')
   GROUP BY s.machine
)
SELECT w.version, w.build, count(*) AS machines, array_agg(m.name ORDER BY m.name) AS names
  FROM windows w
  JOIN machines m ON m.id = w.machine
 WHERE w.build IS NOT NULL AND w.version IS NOT NULL
 GROUP BY w.version, w.build
 ORDER BY machines DESC, version, build;
