#!/usr/bin/env bash
# The install step's patcher on the one unit that holds the data directory's
# block, compiled by each compiler with the flags of each build type (debug
# information may carry a second copy of the block's text), archived like the
# installed library and linked into a program that prints what it reads.
# Then the archives the patcher must refuse, left as they were, and an archive
# whose patching is interrupted.
#   baked-data-directory.sh SOURCE_DIR PATCHER MARKER CAPACITY AR CXX...
set -euo pipefail
source_dir=$1 patcher=$2 marker=$3 capacity=$4 ar=$5
shift 5
compilers=("$@")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "baked-data-directory: $*" >&2
  failures=$((failures + 1))
}

installed=/opt/installed-elsewhere/share/talvik
unit=$source_dir/Talvik/core/BakedDataDirectory.cpp
block_flags=(-DTALVIK_DATA_DIRECTORY_MARKER="\"$marker\"" -DTALVIK_DATA_DIRECTORY_CAPACITY="$capacity"
  -DTALVIK_BUILD_DATA_DIRECTORY='"/build/tree/resources"')
cat >"$scratch/main.cpp" <<'EOF'
#include <cstdio>

#include "Talvik/core/BakedDataDirectory.hpp"

int main() { std::puts(talvik::bakedDataDirectory()); }
EOF

# compile CXX FLAGS OBJECT: the block's unit, as the library's build compiles it.
compile() {
  # shellcheck disable=SC2086
  "$1" -std=c++20 $2 -I"$source_dir" "${block_flags[@]}" -c "$unit" -o "$3"
}

# The build types' flags; -g3 also records the marker's macro.
build_types=("none:" "Debug:-g" "Release:-O3 -DNDEBUG" "RelWithDebInfo:-O2 -g -DNDEBUG" "macros:-g3")
for cxx in "${compilers[@]}"; do
  for build_type in "${build_types[@]}"; do
    name=${build_type%%:*} flags=${build_type#*:}
    case="$(basename "$cxx") $name"
    dir="$scratch/$(basename "$cxx")-$name"
    mkdir -p "$dir"
    if ! compile "$cxx" "$flags" "$dir/unit.o" || ! "$ar" rcs "$dir/libunit.a" "$dir/unit.o"; then
      fail "$case: the unit does not compile"
      continue
    fi
    if ! "$patcher" "$dir/libunit.a" "$installed" 2>"$dir/patcher.err"; then
      fail "$case: the patcher failed: $(cat "$dir/patcher.err")"
      continue
    fi
    # shellcheck disable=SC2086
    "$cxx" -std=c++20 $flags -I"$source_dir" "$scratch/main.cpp" "$dir/libunit.a" -o "$dir/host"
    read_back=$("$dir/host")
    [ "$read_back" = "$installed" ] || fail "$case: the program reads \"$read_back\", not \"$installed\""
  done
done

# refused ARCHIVE DIRECTORY EXPECTED: the patcher fails, says EXPECTED and leaves ARCHIVE as it was.
refused() {
  cp "$1" "$scratch/before"
  if "$patcher" "$1" "$2" 2>"$scratch/refusal"; then
    fail "$1: the patcher accepted $2"
  elif ! grep -qF "$3" "$scratch/refusal"; then
    fail "$1: the patcher said \"$(cat "$scratch/refusal")\", not \"$3\""
  fi
  cmp -s "$1" "$scratch/before" || fail "$1: the patcher changed an archive it refused"
}

cxx=${compilers[0]}
compile "$cxx" "-g" "$scratch/first.o"
cp "$scratch/first.o" "$scratch/second.o"
"$ar" rcs "$scratch/twice.a" "$scratch/first.o" "$scratch/second.o"
refused "$scratch/twice.a" "$installed" "marker 2 times"
echo 'int unrelated() { return 1; }' >"$scratch/unrelated.cpp"
"$cxx" -c "$scratch/unrelated.cpp" -o "$scratch/unrelated.o"
"$ar" rcs "$scratch/without.a" "$scratch/unrelated.o"
refused "$scratch/without.a" "$installed" "marker 0 times"
"$ar" rcs "$scratch/once.a" "$scratch/first.o"
refused "$scratch/once.a" "relative/share/talvik" "must be absolute"
refused "$scratch/once.a" "/$(printf 'x%.0s' $(seq "$capacity"))" "at most"
refused "$scratch/main.cpp" "$installed" "not a static library"

# An install stopped while the patcher writes: the file size limit cuts its
# writing in the middle of the block, and the limit's signal either kills it
# or, ignored, makes the write fail. The archive stays as it was; a patcher
# that fails cleans up after itself.
compile "$cxx" "" "$scratch/plain.o"
mkdir "$scratch/interrupted"
archive=$scratch/interrupted/libunit.a
"$ar" rcs "$archive" "$scratch/plain.o"
cp "$archive" "$scratch/before"
block_start=$(($(grep -boaF "$marker" "$archive" | head -n 1 | cut -d: -f1) + ${#marker}))
limit_kib=$((block_start / 1024 + 1))
for signal in default ignored; do
  status=0
  # The outer redirection keeps the shell's note of the killed patcher quiet.
  {
    (
      [ "$signal" = default ] || trap '' XFSZ
      ulimit -f "$limit_kib"
      exec "$patcher" "$archive" "$installed"
    ) 2>"$scratch/interruption"
  } 2>/dev/null || status=$?
  [ "$status" != 0 ] || fail "interrupted ($signal): the patcher succeeded beyond the file size limit"
  cmp -s "$archive" "$scratch/before" || fail "interrupted ($signal): the archive changed"
  left=$(find "$scratch/interrupted" -mindepth 1 ! -name libunit.a)
  [ "$signal" = default ] || [ -z "$left" ] || fail "interrupted ($signal): the patcher left $left"
  # A killed patcher may leave its unfinished copy.
  find "$scratch/interrupted" -mindepth 1 ! -name libunit.a -delete
done

# A patched archive keeps its permissions.
chmod 604 "$archive"
"$patcher" "$archive" "$installed" || fail "the patcher failed on $archive"
[ "$(stat -c %a "$archive")" = 604 ] || fail "the patched archive has mode $(stat -c %a "$archive"), not 604"

[ "$failures" = 0 ] || exit 1
echo "baked-data-directory: ${#compilers[@]} compilers, ${#build_types[@]} build types, refusals: all passed"
