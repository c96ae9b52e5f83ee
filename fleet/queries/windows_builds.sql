-- Which machines run which Windows build: per version and build, how many machines and which,
-- from each machine's current state.
SELECT version.value AS version, build.value AS build, count(*) AS machines,
       array_agg(m.name ORDER BY m.name) AS names
  FROM state build
  JOIN state version ON version.machine = build.machine
   AND version.path IN (SELECT id FROM paths WHERE category = 'Windows' AND path = '{Windows,Version}')
  JOIN machines m ON m.id = build.machine
 WHERE build.path IN (SELECT id FROM paths WHERE category = 'Windows' AND path = '{Windows,Build}')
 GROUP BY version.value, build.value
 ORDER BY machines DESC, version, build;
