"""The names the fleet shares, as the loader numbers them: the tree of record paths, the add-on
entries and the sets of categories, each known to the database once and remembered here. New
ones are registered at once on a connection of their own that commits every statement, so that
loaders running together share them and a collection refused later leaves only names behind."""

import psycopg2

# The most names remembered; past it the memory starts again empty.
CACHE_LIMIT = 1_000_000


class NameRefused(Exception):
    """The database refused a name (too long for its index, say); the text says why."""


def first_line(error):
    text = str(error).strip()
    return text.splitlines()[0] if text else type(error).__name__


class Dictionary:
    def __init__(self, connection):
        self.connection = connection  # autocommit
        self.paths = {}       # (parent, name, occurrence) -> id
        self.entries = {}     # (category, library, entry) -> id
        self.sets = {}        # names -> (id, roots)

    def trim(self):
        """Bounds the memory; called between collections."""
        if len(self.paths) > CACHE_LIMIT:
            self.paths.clear()
        if len(self.entries) > CACHE_LIMIT // 10:
            self.entries.clear()
        if len(self.sets) > CACHE_LIMIT // 10:
            self.sets.clear()

    def _run(self, sql, args):
        try:
            with self.connection.cursor() as cursor:
                cursor.execute(sql, args)
                return cursor.fetchall() if cursor.description else []
        except psycopg2.Error as error:
            if self.connection.closed:
                raise
            raise NameRefused(first_line(error)) from None

    def category(self, name):
        """The path of a category."""
        key = (0, name, 1)
        known = self.paths.get(key)
        if known is None:
            self._run("INSERT INTO paths (parent, name, occurrence, root, depth, category, path, occurrences)"
                      " VALUES (0, %s, 1, 0, 0, %s, '{}', '{}') ON CONFLICT (parent, name, occurrence) DO NOTHING",
                      (name, name))
            known = self.paths[key] = self._run("SELECT id FROM paths WHERE parent = 0 AND name = %s AND occurrence = 1",
                                                (name,))[0][0]
        return known

    def register(self, keys):
        """Makes the paths of keys, (parent, name, occurrence) whose parents are known."""
        keys = sorted(set(keys))  # one order for every loader: no two wait on each other
        parents, names, occurrences = [k[0] for k in keys], [k[1] for k in keys], [k[2] for k in keys]
        self._run(
            "INSERT INTO paths (parent, name, occurrence, root, depth, category, path, occurrences)"
            " SELECT n.parent, n.name, n.occurrence, CASE WHEN p.depth = 0 THEN p.id ELSE p.root END, p.depth + 1,"
            "        p.category, p.path || n.name, p.occurrences || n.occurrence"
            "   FROM unnest(%s::integer[], %s::text[], %s::integer[]) WITH ORDINALITY AS n (parent, name, occurrence, k)"
            "   JOIN paths p ON p.id = n.parent"
            "  ORDER BY n.k"
            " ON CONFLICT (parent, name, occurrence) DO NOTHING", (parents, names, occurrences))
        self._lookup(keys)

    def _lookup(self, keys):
        rows = self._run(
            "SELECT p.id, p.parent, p.name, p.occurrence"
            "  FROM unnest(%s::integer[], %s::text[], %s::integer[]) AS n (parent, name, occurrence)"
            "  JOIN paths p ON p.parent = n.parent AND p.name = n.name AND p.occurrence = n.occurrence",
            ([k[0] for k in keys], [k[1] for k in keys], [k[2] for k in keys]))
        for path, parent, name, occurrence in rows:
            self.paths[(parent, name, occurrence)] = path

    def find(self, root, names, occurrences):
        """The path of names below a category, or None when the fleet has never had it."""
        parent = root
        for name, occurrence in zip(names, occurrences):
            key = (parent, name, occurrence)
            known = self.paths.get(key)
            if known is None:
                self._lookup([key])
                known = self.paths.get(key)
                if known is None:
                    return None
            parent = known
        return parent

    def entry(self, category, library, entry, description):
        key = (category, library, entry)
        known = self.entries.get(key)
        if known is None:
            root = self.category(category)
            self._run("INSERT INTO entries (category, library, entry, description, root) VALUES (%s, %s, %s, %s, %s)"
                      " ON CONFLICT (category, library, entry) DO NOTHING", key + (description, root))
            known = self.entries[key] = self._run(
                "SELECT id FROM entries WHERE category = %s AND library = %s AND entry = %s", key)[0][0]
        return known

    def category_set(self, names):
        """(id, roots) of a set of category names, in their order."""
        names = tuple(names)
        known = self.sets.get(names)
        if known is None:
            roots = [self.category(name) for name in names]
            self._run("INSERT INTO category_sets (names, roots) VALUES (%s, %s) ON CONFLICT (names) DO NOTHING",
                      (list(names), roots))
            found = self._run("SELECT id, roots FROM category_sets WHERE names = %s::text[]", (list(names),))[0]
            known = self.sets[names] = (found[0], tuple(found[1]))
        return known

