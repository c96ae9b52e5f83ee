#!/usr/bin/env bash
# The main job: builds everything and runs veldrask-host under the build's Wine prefix.
# Arguments are passed to veldrask-host (default: version).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELDRASK_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh"

if [ "$#" -eq 0 ]; then set -- version; fi
exec "$build/wine-run" "$build/bin/veldrask-host.exe" "$@"
