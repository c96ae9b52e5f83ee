-- Which add-on entry fails where and since when: every entry that failed in the latest
-- collection that ran it on a machine, with its outcome there and the first collection of its
-- current run of failures (since its last success on that machine); from entry_failures, which
-- the loader keeps. Each part ordered by itself lets the two be merged in the order of the
-- answer: the one read from an index in that order, the few whose texts are too long for the
-- index (thousands of characters) sorted.
SELECT * FROM (
  (SELECT category, library, entry_point AS entry, name AS machine, outcome, since AS failing_since
     FROM entry_failures
    WHERE octet_length(category) + octet_length(library) + octet_length(entry_point) + octet_length(name)
          + octet_length(outcome) <= 2000
    ORDER BY category, library, entry_point, since, name)
  UNION ALL
  (SELECT category, library, entry_point, name, outcome, since
     FROM entry_failures
    WHERE octet_length(category) + octet_length(library) + octet_length(entry_point) + octet_length(name)
          + octet_length(outcome) > 2000
    ORDER BY category, library, entry_point, since, name)) failing
 ORDER BY category, library, entry, failing_since, machine;
