"""A PostgreSQL server of its own for the fleet tests and the benchmark: a cluster made by
initdb in a temporary folder, listening on a free loopback port only, run by an unprivileged
user (postgres, which Debian's package creates, when this runs as root), with a password of its
own. It dies with the process that started it and leaves nothing behind when stopped."""

import glob
import os
import pwd
import secrets
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import psycopg2

USER = "veldrask"
DATABASE = "postgres"
UNPRIVILEGED = "postgres"


def free_port():
    """A loopback port that nothing listens on now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def unprivileged(user_name):
    """The command prefix that runs a program killed when this process ends, and as user_name
    (a pwd entry, also returned) when this process runs as root; (prefix, None) otherwise."""
    prefix = ["setpriv", "--pdeathsig", "KILL"]
    if os.geteuid() != 0:
        return prefix + ["--"], None
    try:
        user = pwd.getpwnam(user_name)
    except KeyError:
        raise RuntimeError("no user %r to run the server as" % user_name) from None
    return prefix + ["--reuid", str(user.pw_uid), "--regid", str(user.pw_gid), "--clear-groups", "--"], user


def server_programs():
    """The folder of initdb and postgres: the newest PostgreSQL that Debian installed."""
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/postgres"),
                   key=lambda path: int(path.split("/")[4]) if path.split("/")[4].isdigit() else 0)
    if not found:
        raise RuntimeError("PostgreSQL is not installed (scripts/setup.sh --tests installs it)")
    return os.path.dirname(found[-1])


class ThrowawayPostgres:
    """with ThrowawayPostgres() as server: ... server.environment() ..."""

    def __init__(self, durable=False, settings=(), start_seconds=60, stop_seconds=30):
        self.durable = durable  # fsync and synchronous commits as a real server has them
        self.settings = list(settings)  # further NAME=VALUE settings of the server
        self.start_seconds = start_seconds
        self.stop_seconds = stop_seconds
        self.folder = None
        self.process = None
        self.port = None
        self.password = secrets.token_hex(16)

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def _as_user(self):
        """The command prefix that runs a program as the server's user (see unprivileged)."""
        prefix, user = unprivileged(UNPRIVILEGED)
        if user is not None:
            os.chown(self.folder, user.pw_uid, user.pw_gid)
        return prefix

    def start(self):
        programs = server_programs()
        self.folder = tempfile.mkdtemp(prefix="veldrask-fleet-pg-")
        os.chmod(self.folder, 0o700)
        prefix = self._as_user()
        password_file = os.path.join(self.folder, "password")
        with open(password_file, "w") as file:
            file.write(self.password + "\n")
        if os.geteuid() == 0:
            shutil.chown(password_file, UNPRIVILEGED, UNPRIVILEGED)
        data = os.path.join(self.folder, "data")
        subprocess.run(prefix + [os.path.join(programs, "initdb"), "-D", data, "-U", USER, "--pwfile", password_file,
                                 "--auth", "scram-sha-256", "-E", "UTF8", "--locale", "C", "--no-sync"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=self.start_seconds,
                       cwd=self.folder)
        os.remove(password_file)
        settings = ["-c", "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=" + self.folder]
        if not self.durable:
            settings += ["-c", "fsync=off", "-c", "synchronous_commit=off", "-c", "full_page_writes=off"]
        for setting in self.settings:
            settings += ["-c", setting]
        for _ in range(3):  # another program may take the free port first
            self.port = free_port()
            log = open(os.path.join(self.folder, "server.log"), "wb")
            self.process = subprocess.Popen(prefix + [os.path.join(programs, "postgres"), "-D", data,
                                                      "-p", str(self.port)] + settings,
                                            stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                            cwd=self.folder)
            log.close()
            if self._wait_ready():
                return
            self._end_process()
        raise RuntimeError("the PostgreSQL server did not start:\n" + self.log())

    def _wait_ready(self):
        deadline = time.monotonic() + self.start_seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            try:
                psycopg2.connect(self.dsn(), connect_timeout=2).close()
                return True
            except psycopg2.OperationalError:
                time.sleep(0.1)
        return False

    def log(self):
        try:
            with open(os.path.join(self.folder, "server.log"), errors="replace") as file:
                return file.read()
        except OSError:
            return ""

    def dsn(self):
        return "host=127.0.0.1 port=%d user=%s dbname=%s password=%s" % (self.port, USER, DATABASE, self.password)

    def environment(self):
        """The environment in which a libpq program (psql, the loader) reaches this server."""
        env = dict(os.environ)
        env.update(PGHOST="127.0.0.1", PGPORT=str(self.port), PGUSER=USER, PGDATABASE=DATABASE,
                   PGPASSWORD=self.password)
        return env

    def _end_process(self):
        """Fast shutdown, then immediate, then a kill, each bounded in time."""
        if self.process is None:
            return
        for sig, seconds in ((signal.SIGINT, self.stop_seconds), (signal.SIGQUIT, 5), (signal.SIGKILL, 5)):
            if self.process.poll() is not None:
                break
            self.process.send_signal(sig)
            try:
                self.process.wait(seconds)
            except subprocess.TimeoutExpired:
                continue
        self.process = None

    def stop(self):
        self._end_process()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None
