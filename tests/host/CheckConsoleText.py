"""A result shown on a console arrives whole: the host writes a console in blocks of UTF-16, and
no character may be cut where one block ends and the next begins. Dumps an archive of Japanese
texts (several megabytes, the characters three bytes each, at every offset to the blocks'
ends) once on a terminal (a pseudo-terminal made by script(1), which Wine shows as a console)
and once into a pipe; the terminal's text, without its control sequences and carriage returns,
must be the pipe's.

Usage: CheckConsoleText.py <wine-run> <veldrask-host.exe>
"""
import os
import re
import shlex
import struct
import subprocess
import sys
import tempfile


def text(data):
    assert len(data) < 0xFFFE
    if len(data) < 0xFF:
        return bytes([len(data)]) + data
    return b"\xff" + struct.pack("<H", len(data)) + data


def word(value):
    return struct.pack("<I", value)


def archive():
    """A version 2 archive whose record texts are UTF-8 (code page 65001)."""
    out = b"VLDKARCH" + word(2) + text(b"machine") + text(b"2026-01-02T03:04:05.678Z") + word(0) + word(0)
    out += text(b"VELDRASK") + text(b"3.0") + text(b"") + text(b"2.0") + word(65001)
    count = 1500
    out += word(1) + text(b"Others") + word(0x80000000) + word(1) + word(count)
    for i in range(count):
        # 1000 to 1002 characters of three bytes, so that the lines' ends move through every offset.
        value = ("\u65e5\u672c" * 501)[: 1000 + i % 3].encode("utf-8")
        out += text(b"k%d" % i) + text(value) + word(0) + word(0)
    return out + word(0)


def main(runner, host):
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "japanese.vla")
        with open(path, "wb") as file:
            file.write(archive())
        command = [runner, host, "dump", "Z:" + path, "--no-stats"]
        environment = dict(os.environ, LC_ALL="C.UTF-8", VELDRASK_PAUSE_MS="0")
        piped = subprocess.run(command, capture_output=True, env=environment, timeout=120)
        if piped.returncode != 0 or len(piped.stdout) < 3 * (1 << 20):
            print("FAILED: the dump into a pipe: exit code %d, %d bytes" % (piped.returncode, len(piped.stdout)))
            return 1
        # A terminal wide enough for every line: Wine breaks a longer one where the terminal ends.
        shown = subprocess.run(["script", "-qec", "stty cols 4000 rows 50; " + shlex.join(command), "/dev/null"],
                               capture_output=True, env=environment, timeout=120)
        if shown.returncode != 0:
            print("FAILED: the dump on a terminal: exit code %d" % shown.returncode)
            failed = True
        # The terminal's control sequences (CSI and OSC) and carriage returns left out.
        screen = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r", b"", shown.stdout)
        if screen != piped.stdout:
            at = next((i for i, (a, b) in enumerate(zip(screen, piped.stdout)) if a != b),
                      min(len(screen), len(piped.stdout)))
            print("FAILED: the terminal shows %d bytes, the pipe has %d; they part at byte %d: %r / %r"
                  % (len(screen), len(piped.stdout), at, screen[at:at + 12], piped.stdout[at:at + 12]))
            failed = True
        if b"\xef\xbf\xbd" in screen:
            print("FAILED: a character was cut into U+FFFD on the terminal")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
