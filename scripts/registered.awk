# Whether a prefix's registry already holds a registration file's values:
#   awk -f registered.awk FILE.reg PREFIX/system.reg
# exits 0 when every value of every HKEY_LOCAL_MACHINE key of FILE.reg (REGEDIT4, string values)
# is in system.reg under that key (names of keys compared in any letter case), else 1. A file
# that system.reg writes differently (another type, an escape) gives 1, never a wrong 0.
function key_name(line) { return tolower(substr(line, 2, index(line, "]") - 2)) }

FNR == NR {
  sub(/\r$/, "")
  if ($0 ~ /^\[/) {
    key = key_name($0)
    if (sub(/^hkey_local_machine\\/, "", key)) gsub(/\\/, "&&", key); else key = ""
  } else if ($0 ~ /^"/ && key != "") {
    wanted[key] = 1
    if (!((key SUBSEP $0) in want)) { want[key SUBSEP $0] = 1; count++ }
  }
  next
}
/^\[/ { key = key_name($0); inside = key in wanted; next }
inside && /^"/ && (key SUBSEP $0) in want && !((key SUBSEP $0) in seen) { seen[key SUBSEP $0] = 1; found++ }
END { exit (count > 0 && found == count) ? 0 : 1 }
