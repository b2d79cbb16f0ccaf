#!/usr/bin/env bash
# Installs the libraries of a build into a scratch prefix, builds the README's
# program against that copy alone, once through find_package and once through
# pkg-config, and runs each from a directory outside the source tree against
# the dev backend until the bot's first message arrives. Only the installed
# Config.plist names the backend's port, so a greeting shows that the copy
# found the resources it was installed with. The prefix is given relative, as
# a user may type it; then the tree is moved, and the copy must say so.
#   installed-package.sh SOURCE_DIR BUILD_DIR CXX "SANITIZER FLAGS" "LINKER FLAGS"
set -euo pipefail
source_dir=$1 build_dir=$2 cxx=$3 sanitize=$4 link_flags=$5
. "$source_dir/scripts/lib/dev-backend.sh"

scratch=$(mktemp -d)
cleanup() {
  stop_dev_backend
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "installed-package: $*" >&2
  exit 1
}
prefix=$scratch/prefix
bot_key="installed-host-$$"

# The first fenced block after the README line <!-- NAME -->.
readme_block() {
  awk -v marker="<!-- $1 -->" '
    $0 == marker { found = 1; next }
    found && !inside && /^```/ { inside = 1; next }
    inside && /^```/ { exit }
    inside { print }' "$source_dir/README.md"
}

readme_block host-program >"$scratch/main.cpp"
[ -s "$scratch/main.cpp" ] || fail "README.md has no program after <!-- host-program -->"
cmp -s "$scratch/main.cpp" "$source_dir/examples/start-chat/main.cpp" ||
  fail "the README's program and examples/start-chat/main.cpp differ"
mkdir -p "$scratch/cmake-host" "$scratch/elsewhere"
cp "$scratch/main.cpp" "$scratch/cmake-host/main.cpp"
readme_block host-cmake >"$scratch/cmake-host/CMakeLists.txt"
grep -q find_package "$scratch/cmake-host/CMakeLists.txt" || fail "README.md has no CMakeLists.txt after <!-- host-cmake -->"

# A relative prefix, as a user may type it: the copy must still find its
# resources from wherever the host runs.
(cd "$scratch" && cmake --install "$build_dir" --prefix "$(basename "$prefix")") >"$scratch/install.log" || {
  cat "$scratch/install.log" >&2
  fail "cmake --install failed"
}

# Staged as packagers do (DESTDIR), the copy names where its files land once
# the stage is unpacked, not the stage. The name is read back as the library
# reads it and compared whole: with the stage leaked in, it still contains
# that directory.
stage=$scratch/stage
(cd "$scratch" && DESTDIR=$stage cmake --install "$build_dir" --prefix staged) >"$scratch/staged-install.log" 2>&1 || {
  cat "$scratch/staged-install.log" >&2
  fail "a staged cmake --install failed"
}
staged_core=$(find "$stage" -name libtalvik_core.a)
# Its manifest names every file where it lands once the stage is unpacked, as
# CMake writes its own entries, so an uninstall or a package made from it
# misses none.
manifest=$build_dir/install_manifest.txt
grep -qxF "${staged_core#"$stage"}" "$manifest" || fail "$manifest does not name ${staged_core#"$stage"}"
if grep -F "$stage/" "$manifest" >&2; then
  fail "$manifest names the files above inside the stage $stage"
fi
staged_include=$(find "$stage" -type d -path '*/include/talvik')
cat >"$scratch/read-baked.cpp" <<'EOF'
#include <cstdio>

#include "Talvik/core/BakedDataDirectory.hpp"

int main() { std::puts(talvik::bakedDataDirectory()); }
EOF
# shellcheck disable=SC2086
"$cxx" -std=c++20 $sanitize $link_flags -I"$staged_include" "$scratch/read-baked.cpp" "$staged_core" \
  -o "$scratch/read-baked" 2>"$scratch/read-baked.log" || {
  cat "$scratch/read-baked.log" >&2
  fail "a program that reads the staged $staged_core does not build"
}
baked=$("$scratch/read-baked")
[ "$baked" = "$scratch/staged/share/talvik" ] ||
  fail "the staged $staged_core names \"$baked\", not $scratch/staged/share/talvik"
rm -rf "$stage"

start_dev_backend "$scratch/backend.log" --time-scale 0 --quiet
config=$prefix/share/talvik/Config.plist
sed -i "s|<integer>8080</integer>|<integer>$backend_port</integer>|" "$config"
grep -q "<integer>$backend_port</integer>" "$config" || fail "$config names no port 8080 to point at the backend"

# The host's own flags: the sanitizers the libraries were built with, nothing else.
cmake -S "$scratch/cmake-host" -B "$scratch/cmake-host/build" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize $link_flags" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/cmake-host.log" 2>&1 &&
  cmake --build "$scratch/cmake-host/build" >>"$scratch/cmake-host.log" 2>&1 || {
  cat "$scratch/cmake-host.log" >&2
  fail "the README's program does not build with find_package(Talvik)"
}
# shellcheck disable=SC2046,SC2086
"$cxx" $sanitize $link_flags "$scratch/main.cpp" -o "$scratch/pkg-config-host" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs talvik) 2>"$scratch/pkg-config-host.log" || {
  cat "$scratch/pkg-config-host.log" >&2
  fail "the README's program does not build with pkg-config talvik"
}

# Did the backend see this bot key? Only the installed Config.plist leads there.
backend_saw_bot_key() {
  node -e '
    fetch(`http://127.0.0.1:${process.argv[1]}/__control/requests`).then((r) => r.json())
      .then((j) => process.exit(JSON.stringify(j.requests).includes(process.argv[2]) ? 0 : 1))
      .catch(() => process.exit(2));' "$backend_port" "$bot_key"
}

# run_host HOST NAME SECONDS [VARIABLE=VALUE...]: runs HOST from a directory
# outside the source tree, its output in NAME.out and NAME.err; sets status.
run_host() {
  local host=$1 name=$2 seconds=$3
  shift 3
  status=0
  (cd "$scratch/elsewhere" &&
    env -u TALVIK_RESOURCES_DIR -u TALVIK_SOURCE_DIR "$@" timeout "$seconds" "$host" "$bot_key") \
    >"$scratch/$name.out" 2>"$scratch/$name.err" || status=$?
}
show_host() {
  echo "--- stdout of $1" >&2
  cat "$scratch/$1.out" >&2
  echo "--- stderr of $1" >&2
  tail -n 40 "$scratch/$1.err" >&2
}
# greets HOST NAME [VARIABLE=VALUE...]: HOST prints the bot's greeting, from this backend.
greets() {
  local host=$1 name=$2
  shift 2
  node -e "fetch('http://127.0.0.1:$backend_port/__control/requests', {method: 'DELETE'}).catch(() => process.exit(2))"
  run_host "$host" "$name" 60 "$@"
  if [ "$status" != 0 ] || ! grep -q "^bot: Hi! I am the Talvik demo bot." "$scratch/$name.out"; then
    show_host "$name"
    fail "$name exited with $status without the greeting"
  fi
  backend_saw_bot_key || fail "$name reached a backend other than the one the installed Config.plist names"
  echo "installed-package: $name printed:"
  cat "$scratch/$name.out"
}

for host in "$scratch/cmake-host/build/host" "$scratch/pkg-config-host"; do
  greets "$host" "$(basename "$host")"
done

# Moved after installing, the copy still looks under the old prefix: it fails
# at once, says where it looked and what to set, and works once that is set.
moved=$scratch/moved
mv "$prefix" "$moved"
host=$scratch/pkg-config-host
run_host "$host" moved-host 20
if [ "$status" != 1 ] || ! grep -qx "connection: failed" "$scratch/moved-host.out" ||
  ! grep -qF "$prefix/share/talvik/Config.plist does not exist" "$scratch/moved-host.err" ||
  ! grep -qF "TALVIK_RESOURCES_DIR=<prefix>/share/talvik" "$scratch/moved-host.err"; then
  show_host moved-host
  fail "a moved copy exited with $status, not 1 at once naming $prefix/share/talvik and TALVIK_RESOURCES_DIR"
fi
greets "$host" moved-host-with-variable TALVIK_RESOURCES_DIR="$moved/share/talvik"
