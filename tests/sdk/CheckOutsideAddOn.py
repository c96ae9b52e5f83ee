#!/usr/bin/env python3
"""The SDK as an outside author gets it: installed from the build into a fresh prefix, the
example add-on copied out of it, configured and cross-built against the installed package alone,
registered in the build's Wine prefix beside whatever is registered there, and collected by the
installed veldrask-host. Also: the package refuses a project without the cross toolchain and
says which toolchain file to use.

Usage: CheckOutsideAddOn.py <cmake> <build dir>
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

ADDON_KEY = r"HKLM\SOFTWARE\ORVANE\Sorvelin\AddOnInfo\ExampleAddOn"
ADDON_KEY_FULL = r"HKEY_LOCAL_MACHINE\SOFTWARE\ORVANE\Sorvelin\AddOnInfo\ExampleAddOn"
CATEGORY = "Others"
STEP_TIMEOUT = 120  # seconds for any one command; a tiny project configures and builds in a few


class Failure(Exception):
    pass


def run(command, **options):
    """Runs a command; its result with the output as text, or Failure when it could not run or
    did not end in time. The output goes through files, not pipes: the first Wine program of a
    fresh server starts the prefix's services, which inherit its output and outlive it."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            result = subprocess.run(command, stdout=out, stderr=err, timeout=STEP_TIMEOUT, **options)
        except (OSError, subprocess.TimeoutExpired) as error:
            raise Failure(f"{command[0]}: {error}")
        out.seek(0)
        err.seek(0)
        result.stdout = out.read().decode("utf-8", errors="replace")
        result.stderr = err.read().decode("utf-8", errors="replace")
        return result


def run_checked(what, command, **options):
    result = run(command, **options)
    if result.returncode != 0:
        raise Failure(f"{what} failed with exit code {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


def windows_path(path):
    """A Linux path as Windows programs under Wine see it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class AddOnRegistration:
    """The example's own key under AddOnInfo for the length of the test. What the key held before
    is kept in a file of the build tree until it is put back; a file left by a run that was killed
    holds the key's real content, so it is put back first."""

    def __init__(self, wine_run, build):
        self.wine_run = wine_run
        self.backup = os.path.join(build, "sdk_outside_addon_test.backup.reg")

    def reg(self, *arguments):
        return run([self.wine_run, "reg", *arguments], stdin=subprocess.DEVNULL)

    def __enter__(self):
        if os.path.exists(self.backup):
            self.restore()
        if self.reg("query", ADDON_KEY).returncode == 0:
            run_checked("reg export", [self.wine_run, "reg", "export", ADDON_KEY, windows_path(self.backup), "/y"])
        else:
            # A registration file that deletes the key: what there is to put back when none was there.
            with open(self.backup, "w", newline="\r\n") as file:
                file.write(f"REGEDIT4\n\n[-{ADDON_KEY_FULL}]\n")
        self.reg("delete", ADDON_KEY, "/f")
        return self

    def import_file(self, path):
        run_checked(f"reg import {path}", [self.wine_run, "reg", "import", windows_path(path)])

    def restore(self):
        self.reg("delete", ADDON_KEY, "/f")
        self.import_file(self.backup)
        os.remove(self.backup)

    def __exit__(self, *exception):
        self.restore()


def registration_for(example_reg, dll):
    """The example's registration file with "DLLName" pointing at dll; CR LF line ends kept."""
    with open(example_reg, "rb") as file:
        text = file.read().decode("ascii")
    if "\r\n" not in text or re.search(r"(?<!\r)\n", text):
        raise Failure(f"{example_reg} must have CR LF line ends throughout")
    escaped = windows_path(dll).replace("\\", "\\\\")
    text, count = re.subn(r'^"DLLName"=".*"\r$', lambda _: f'"DLLName"="{escaped}"\r', text, flags=re.MULTILINE)
    if count != 1:
        raise Failure(f'{example_reg} has {count} "DLLName" lines, not one')
    return text


def find_record(document, name):
    for category in document.get("categories", []):
        if category.get("name") != CATEGORY:
            continue
        for record in category.get("records", []):
            if record.get("name") == name:
                return record
    return None


def check_collection(document, dll):
    """Every way in which the collected JSON can show that the outside add-on did not run right."""
    problems = []
    record = find_record(document, "Example add-on")
    if record is None:
        return [f'no record "Example add-on" in category {CATEGORY}']
    if record.get("value") != "1.0.0.0":
        problems.append(f'record value {record.get("value")!r}, expected the library version "1.0.0.0"')
    if record.get("order") != 200:
        problems.append(f'record order {record.get("order")!r}, expected the registered EntryOrder 200')
    children = {child.get("name"): child.get("value") for child in record.get("children", [])}
    if (children.get("Library file") or "").lower() != windows_path(dll).lower():
        problems.append(f'"Library file" is {children.get("Library file")!r}, expected {windows_path(dll)!r}')
    if children.get("Operating system") in (None, "", "not available"):
        problems.append(f'"Operating system" is {children.get("Operating system")!r}: the WMI service did not answer')
    rows = [row for row in document.get("entries", []) if row.get("entry") == "GetExampleInfo"]
    if len(rows) != 1:
        problems.append(f"{len(rows)} entry rows for GetExampleInfo, expected one")
    elif rows[0].get("outcome") != "success" or rows[0].get("records") != 1:
        problems.append(f"entry row {rows[0]}, expected outcome success with 1 record")
    return problems


def check_refused_without_toolchain(cmake, prefix, work):
    """A project configured for the build machine (no cross toolchain, no compiler needed) that
    asks for the package: refused, with the toolchain file named."""
    probe = os.path.join(work, "native")
    os.makedirs(probe)
    with open(os.path.join(probe, "CMakeLists.txt"), "w") as file:
        file.write("cmake_minimum_required(VERSION 3.20)\nproject(Probe LANGUAGES NONE)\n"
                   "find_package(Veldrask REQUIRED)\n")
    result = run([cmake, "-S", probe, "-B", os.path.join(probe, "build"), f"-DCMAKE_PREFIX_PATH={prefix}"])
    toolchain = os.path.join(prefix, "share", "veldrask", "toolchain-mingw-i686.cmake")
    said = " ".join(result.stderr.split())
    if result.returncode == 0:
        raise Failure("a project without the cross toolchain found the package")
    if f"-DCMAKE_TOOLCHAIN_FILE={toolchain}" not in said:
        raise Failure(f"a project without the cross toolchain is not told to use {toolchain}:\n{result.stderr}")


def main(cmake, build):
    wine_run = os.path.join(build, "wine-run")
    work = tempfile.mkdtemp(prefix="veldrask-sdk-")
    try:
        prefix = os.path.join(work, "sdk")
        run_checked("cmake --install", [cmake, "--install", build, "--prefix", prefix])

        # The example as the author finds it in the installed SDK, copied to a folder of their own.
        source = os.path.join(work, "addon")
        shutil.copytree(os.path.join(prefix, "share", "veldrask", "examples", "addon"), source)
        binary = os.path.join(source, "build")
        toolchain = os.path.join(prefix, "share", "veldrask", "toolchain-mingw-i686.cmake")
        run_checked("configuring the example add-on",
                    [cmake, "-S", source, "-B", binary, f"-DCMAKE_TOOLCHAIN_FILE={toolchain}",
                     f"-DCMAKE_PREFIX_PATH={prefix}"])
        run_checked("building the example add-on", [cmake, "--build", binary])
        dll = os.path.join(binary, "ExampleAddOn.dll")
        if not os.path.isfile(dll):
            raise Failure(f"the build made no {dll}")

        registration = os.path.join(work, "ExampleAddOn.reg")
        with open(registration, "w", encoding="ascii", newline="") as file:
            file.write(registration_for(os.path.join(source, "ExampleAddOn.reg"), dll))
        with AddOnRegistration(wine_run, build) as key:
            key.import_file(registration)
            host = os.path.join(prefix, "bin", "veldrask-host.exe")
            result = run([wine_run, host, "collect", "--categories", CATEGORY, "--format", "json", "--quiet"],
                         env=dict(os.environ, VELDRASK_PAUSE_MS="0"), stdin=subprocess.DEVNULL)
        # Another library registered in the prefix may fail (exit 3); this one must not.
        if result.returncode not in (0, 3):
            raise Failure(f"collect failed with exit code {result.returncode}:\n{result.stderr}")
        if "ExampleAddOn" in result.stderr or "GetExampleInfo" in result.stderr:
            raise Failure(f"collect warned about the example add-on:\n{result.stderr}")
        try:
            document = json.loads(result.stdout)
        except ValueError as error:
            raise Failure(f"collect wrote no JSON document ({error}):\n{result.stdout[:2000]}")
        problems = check_collection(document, dll)
        if problems:
            raise Failure("the outside add-on's collection is wrong:\n  " + "\n  ".join(problems))

        check_refused_without_toolchain(cmake, prefix, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("the example add-on built against the installed SDK, registered and collected")


def stop(signal_number, _frame):
    raise Failure(f"stopped by signal {signal_number}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    # An interrupted run still puts the registration back and removes its folder.
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        main(sys.argv[1], os.path.abspath(sys.argv[2]))
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)
