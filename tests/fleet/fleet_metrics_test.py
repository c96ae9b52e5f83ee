#!/usr/bin/python3
"""The host's metrics against the real programs: promtool accepts them, and a node exporter
started by the test on a loopback port, its textfile collector reading a folder that holds the
host's .prom file, serves the host's series on /metrics.

Usage: fleet_metrics_test.py COLLECTIONS_FOLDER (samples.prom and partial.prom of the host, and
agent-textfile/ with the textfiles of an agent's two schedules)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "fleet"))

from throwaway_postgres import free_port, unprivileged  # noqa: E402

START_SECONDS = 30
STOP_SECONDS = 10
UNPRIVILEGED = "nobody"

collections_folder = None


def prom(name):
    return os.path.join(collections_folder, name + ".prom")


LABEL = re.compile(r'(\w+)="((?:[^"\\]|\\.)*)"')


def samples(text):
    """The samples of a metrics text: name{labels} to value, the labels in the order of their
    names (the node exporter's order)."""
    found = {}
    for line in text.splitlines():
        if line and not line.startswith("#"):
            series, value = line.rsplit(" ", 1)
            name, _, labels = series.partition("{")
            if labels:
                series = name + "{" + ",".join('%s="%s"' % pair for pair in sorted(LABEL.findall(labels))) + "}"
            found[series] = value
    return found


def put_in_place(source, folder, name="veldrask.prom"):
    """Copies source into folder as name the way the host writes it: a temporary file beside it,
    renamed into place."""
    temporary = os.path.join(folder, name + ".copy.tmp")
    shutil.copy(source, temporary)
    os.chmod(temporary, 0o644)
    os.replace(temporary, os.path.join(folder, name))


class Promtool(unittest.TestCase):
    def test_promtool_accepts_the_metrics_of_both_collections(self):
        for name in ("samples", "partial", "agent-textfile/veldrask-inventory", "agent-textfile/veldrask-health"):
            with self.subTest(name), open(prom(name), "rb") as text:
                run = subprocess.run(["promtool", "check", "metrics"], stdin=text, capture_output=True, timeout=60)
                self.assertEqual(run.returncode, 0, run.stdout.decode() + run.stderr.decode())
                self.assertEqual(run.stdout + run.stderr, b"")


class NodeExporter(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="veldrask-fleet-textfile-")
        os.chmod(self.folder, 0o755)
        self.process = None
        self.log = tempfile.TemporaryFile()

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(STOP_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(STOP_SECONDS)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.log.close()

    def start(self):
        """The node exporter with only its textfile collector, as nobody when this runs as root;
        returns the address of its metrics."""
        prefix, _ = unprivileged(UNPRIVILEGED)
        for _ in range(3):  # another program may take the free port first
            port = free_port()
            self.process = subprocess.Popen(
                prefix + ["prometheus-node-exporter", "--web.listen-address=127.0.0.1:%d" % port,
                          "--collector.disable-defaults", "--collector.textfile",
                          "--collector.textfile.directory=" + self.folder],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log)
            url = "http://127.0.0.1:%d/metrics" % port
            deadline = time.monotonic() + START_SECONDS
            while time.monotonic() < deadline and self.process.poll() is None:
                try:
                    urllib.request.urlopen(url, timeout=2).close()
                    return url
                except OSError:
                    time.sleep(0.1)
            if self.process.poll() is None:
                self.process.kill()
            self.process.wait(STOP_SECONDS)
        self.log.seek(0)
        self.fail("the node exporter did not start:\n" + self.log.read().decode(errors="replace"))

    def fetch(self, url):
        with urllib.request.urlopen(url, timeout=10) as answer:
            return answer.read().decode("utf-8")

    def test_the_textfile_collector_serves_the_hosts_series(self):
        put_in_place(prom("partial"), self.folder)
        # What a host that was cut off while writing leaves: its temporary file, which must not
        # end in .prom, or the collector would read it.
        with open(os.path.join(self.folder, "veldrask.prom.4242.tmp"), "w") as cut:
            cut.write("veldrask_collection_success{")
        url = self.start()
        served = samples(self.fetch(url))
        with open(prom("partial"), encoding="utf-8") as text:
            written = samples(text.read())
        self.assertEqual(served.get("node_textfile_scrape_error"), "0")
        self.assertGreater(len(written), 20)
        for series, value in written.items():
            self.assertIn(series, served)
            self.assertEqual(float(served[series]), float(value), series)
        self.assertEqual(served["veldrask_collection_success"], "0")

        # The next collection replaces the file: the next scrape serves it.
        put_in_place(prom("samples"), self.folder)
        self.assertEqual(samples(self.fetch(url))["veldrask_collection_success"], "1")

    def test_two_schedules_of_an_agent_in_one_folder_do_not_collide(self):
        files = {}
        for schedule in ("inventory", "health"):
            name = "veldrask-%s.prom" % schedule
            with open(os.path.join(collections_folder, "agent-textfile", name), encoding="utf-8") as text:
                files[schedule] = samples(text.read())
            put_in_place(os.path.join(collections_folder, "agent-textfile", name), self.folder, name)
        # Without their schedule label, the two files would give the same series.
        unlabelled = [{re.sub(r'schedule="[^"]*",?', "", series) for series in files[s]} for s in files]
        self.assertGreater(len(unlabelled[0] & unlabelled[1]), 10)
        served = samples(self.fetch(self.start()))
        self.assertEqual(served.get("node_textfile_scrape_error"), "0")
        for schedule, written in files.items():
            for series, value in written.items():
                self.assertIn('schedule="%s"' % schedule, series)
                self.assertIn(series, served)
                self.assertEqual(float(served[series]), float(value), series)
        self.log.seek(0)
        self.assertNotIn(b"collected before", self.log.read())


if __name__ == "__main__":
    collections_folder = sys.argv.pop(1)
    unittest.main(verbosity=2)
