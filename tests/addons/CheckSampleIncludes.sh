#!/bin/sh
# Checks that the samples (the add-ons and the SDK's examples) build against the SDK alone: every
# quoted include of theirs resolves, in the compiler's order, to their own folder or to include/,
# never to the module's source tree.
# Usage: CheckSampleIncludes.sh <source root>
set -eu
root=$(cd "$1" && pwd -P)
failed=0
# Resolves one quoted include of file the way the samples' build does: the file's own folder,
# then addons/ (the add-ons' include path), then include/.
resolve() {
  for dir in "$(dirname "$1")" "$root/addons" "$root/include"; do
    if [ -f "$dir/$2" ]; then
      (cd "$(dirname "$dir/$2")" && echo "$(pwd -P)/$(basename "$2")")
      return
    fi
  done
}
for file in $(find "$root/addons" "$root/sdk/examples" -name '*.cpp' -o -name '*.h' | sort); do
  for name in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
    target=$(resolve "$file" "$name")
    case "$target" in
      "$root/addons/"* | "$root/sdk/examples/"* | "$root/include/"*) ;;
      "") echo "${file#$root/}: \"$name\" is in neither the samples' folders nor include/"; failed=1 ;;
      *) echo "${file#$root/}: \"$name\" reaches ${target#$root/}, outside the SDK"; failed=1 ;;
    esac
  done
done
[ "$failed" -eq 0 ] && echo "every sample include stays within the samples and include/"
exit "$failed"
