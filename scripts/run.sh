#!/usr/bin/env bash
# The main job: builds everything and runs veldrask-host under the build's Wine prefix.
# Arguments are passed to veldrask-host (default: collect). The sample add-ons and the sample
# child that the build registers in samples.reg are imported into the prefix first, unless the
# prefix's registry holds them already. On an up-to-date build with the samples registered, the
# host starts a few tens of milliseconds after this script.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELDRASK_BUILD_DIR:-$root/build}"
prefix="$build/wineprefix"

bash "$root/scripts/build.sh"

# A wineserver of the prefix that runs may hold registry changes that system.reg does not show yet.
server_running() {
  local dir
  dir=$(printf 'server-%x-%x' $(stat -c '%d %i' "$prefix"))
  for socket in "/tmp/.wine-$(id -u)/$dir/socket" /tmp/wine-*/"$dir/socket"; do
    if [ -S "$socket" ]; then return 0; fi
  done
  return 1
}
samples_registered() {
  ! server_running && awk -f "$root/scripts/registered.awk" "$build/samples.reg" "$prefix/system.reg"
}

if [ -f "$build/samples.reg" ] && ! samples_registered; then
  # Wine sees the Linux file system as drive Z:.
  "$build/wine-run" reg import "Z:$build/samples.reg" >/dev/null 2>&1 ||
    echo "run: could not import $build/samples.reg" >&2
fi

if [ "$#" -eq 0 ]; then set -- collect; fi
exec "$build/wine-run" "$build/bin/veldrask-host.exe" "$@"
