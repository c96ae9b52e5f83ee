-- Which machines run which Windows build: per version and build, how many machines and which,
-- from each machine's latest collection.
SELECT version.value AS version, build.value AS build, count(*) AS machines,
       array_agg(build.machine ORDER BY build.machine) AS names
  FROM latest_record_values build
  JOIN record_values version
    ON version.collection_id = build.collection_id AND version.category = 'Windows'
   AND version.position = build.position AND version.path = ARRAY['Windows', 'Version']
 WHERE build.category = 'Windows' AND build.path = ARRAY['Windows', 'Build']
 GROUP BY version.value, build.value
 ORDER BY machines DESC, version, build;
