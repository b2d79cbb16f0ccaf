#!/usr/bin/env bash
# Installs of the core library stopped while its archive is written: every
# program the install runs meets a file size limit, whose signal kills it
# mid-write and the install with it. The prefix keeps the library it had, or
# none at all, never one that reads the build tree's resources; the next
# install leaves no unfinished copy behind and names the installed resources.
#   interrupted-install.sh CORE_INSTALL_SCRIPT MARKER
set -euo pipefail
install_script=$1 marker=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "interrupted-install: $*" >&2
  failures=$((failures + 1))
}

# The install script as it is, and as it runs with its programs limited to
# files of 64 KiB (the library's archive is far larger).
echo "include(\"$install_script\")" >"$scratch/install.cmake"
cat >"$scratch/stopped-install.cmake" <<EOF2
macro(execute_process)
  set(_stopped_arguments \${ARGN})
  list(FIND _stopped_arguments COMMAND _stopped_at)
  math(EXPR _stopped_at "\${_stopped_at} + 1")
  list(INSERT _stopped_arguments \${_stopped_at} bash -c "ulimit -f 64 && exec \"\\\$@\"" stopped)
  _execute_process(\${_stopped_arguments})
endmacro()
include("$install_script")
EOF2

# run_install SCRIPT PREFIX: runs it quietly, answering its status.
run_install() {
  cmake -DCMAKE_INSTALL_PREFIX="$2" -P "$1" >"$scratch/install.log" 2>&1
}

prefix=$scratch/prefix
lib=$prefix/lib/libtalvik_core.a

# Into an empty prefix: no library at all.
if run_install "$scratch/stopped-install.cmake" "$prefix"; then
  fail "the first install succeeded although its programs were stopped"
fi
[ ! -e "$lib" ] || fail "the first, stopped install left a library"

run_install "$scratch/install.cmake" "$prefix" || {
  cat "$scratch/install.log" >&2
  fail "the install after the stopped one failed"
}
left=$(find "$prefix/lib" -maxdepth 1 -name '.libtalvik_core.a.*')
[ -z "$left" ] || fail "the install after the stopped one left $left"
grep -qaF "$marker$prefix/share/talvik" "$lib" || fail "the installed library does not name $prefix/share/talvik"

# Over an installed library: that library, as it was.
cp "$lib" "$scratch/earlier.a"
if run_install "$scratch/stopped-install.cmake" "$prefix"; then
  fail "the second install succeeded although its programs were stopped"
fi
cmp -s "$lib" "$scratch/earlier.a" || fail "the stopped install changed the library installed before it"

[ "$failures" = 0 ] || exit 1
echo "interrupted-install: passed"
