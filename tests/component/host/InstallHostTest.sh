#!/usr/bin/env bash
# The installed component on its own: installed into a temporary prefix, a host program that
# knows only that prefix (and the system's Qt) is configured with find_package(telvio112), built
# and run.
#   InstallHostTest.sh <build folder> <host source folder> [compiler flags of the host]
set -uo pipefail
build="$1"
source="$2"
flags="${3:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
for f in include/telvio112/Booster.h include/telvio112/vb/VbError.h; do
  [[ -f "$work/prefix/$f" ]] || fail "$f is not installed"
done
config=$(find "$work/prefix" -name telvio112Config.cmake)
[[ -n "$config" ]] || fail "no telvio112Config.cmake in the installation"
grep -q "find_dependency(Qt6" "$config" || fail "the package config does not name its Qt dependency"
env -i PATH="/usr/bin:/bin" HOME="$work" cmake -S "$source" -B "$work/host" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_FLAGS="$flags" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
env -i PATH="/usr/bin:/bin" HOME="$work" cmake --build "$work/host" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "build"; }
mkdir -p "$work/component"
# Nothing of the build's environment but the sanitizers' options.
out=$(env -i PATH="/usr/bin:/bin" HOME="$work" TELVIO112_HOME="$work/component" ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} \
  ${LSAN_OPTIONS+LSAN_OPTIONS="$LSAN_OPTIONS"} ${UBSAN_OPTIONS+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
  "$work/host/telvio112_host" 2>&1)
rc=$?
echo "$out"
[[ $rc == 0 && "$out" == *"host ok"* ]] || fail "the host program failed ($rc)"
# It runs on the installed library, not on the build tree's. (The list is taken whole first: grep -q
# stops reading at its match, and a pipe would then fail with ldd's broken pipe under pipefail.)
libraries=$(ldd "$work/host/telvio112_host") || fail "ldd failed"
grep -q "$work/prefix/.*libtelvio112" <<<"$libraries" || fail "not linked with the installed library"
