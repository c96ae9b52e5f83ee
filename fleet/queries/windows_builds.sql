-- Which machines run which Windows build: per version and build, how many machines and which
-- (their names), from each machine's current state (windows_builds, which the loader keeps).
-- The names come in the order of the index, so aggregating them needs no sort; when a machine's
-- texts are too long for the index (thousands of characters), all are sorted instead.
WITH ordered AS (
  SELECT version, build, name
    FROM windows_builds
   WHERE octet_length(version) + octet_length(build) + octet_length(name) <= 2000
     AND NOT EXISTS (SELECT FROM windows_builds
                      WHERE octet_length(version) + octet_length(build) + octet_length(name) > 2000)
   ORDER BY version, build, name COLLATE "C"
)
SELECT version, build, count(*) AS machines, array_agg(name) AS names
  FROM ordered
 GROUP BY version, build
 UNION ALL
SELECT version, build, count(*) AS machines, array_agg(name ORDER BY name COLLATE "C") AS names
  FROM windows_builds
 WHERE EXISTS (SELECT FROM windows_builds
                WHERE octet_length(version) + octet_length(build) + octet_length(name) > 2000)
 GROUP BY version, build
 ORDER BY machines DESC, version, build;
