#!/usr/bin/env bash
# The main job: builds everything and runs veldrask-host under the build's Wine prefix.
# Arguments are passed to veldrask-host (default: collect). The sample add-ons and the sample
# child that the build registers in samples.reg are imported into the prefix first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELDRASK_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh"

if [ -f "$build/samples.reg" ]; then
  # Wine sees the Linux file system as drive Z:.
  "$build/wine-run" reg import "Z:$build/samples.reg" >/dev/null 2>&1 ||
    echo "run: could not import $build/samples.reg" >&2
fi

if [ "$#" -eq 0 ]; then set -- collect; fi
exec "$build/wine-run" "$build/bin/veldrask-host.exe" "$@"
