#!/usr/bin/env bash
# Installs the build tree into a prefix of its own, builds the examples out
# of tree against that prefix, once through find_package(zil) and once
# through make with pkg-config, and runs them; the installed tools run too.
#
#   install_test.sh <cmake> <build dir> <source dir> <C compiler> <C++ compiler> [flags]
# flags: compiler and linker flags for the examples (the sanitizers of the
# build tree, which the library needs in the programs that load it).
set -euo pipefail
cmake=$1 build=$2 src=$3 cc=$4 cxx=$5 flags=${6:-}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zil-install-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
export ORVANE_VFS_ROOT=$scratch/vfs
unset ORVANE_DEV_GPU ORVANE_RAM_BUDGET ORVANE_SYSCTL

step() { echo "== $*"; }
# runs an example; it checks its own results, and says so in its last line
example() {
	local out
	out=$("$1") || fail "$1 exits with status $?"
	echo "$out"
	grep -q "$2" <<<"$out" || fail "$1 did not report: $2"
}
fail() { echo "FAILED: $*" >&2; exit 1; }

step "install into $prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" || {
	cat "$scratch/install.log"
	fail "cmake --install"
}
libdir=$(dirname "$(find "$prefix" -name libzil.lib.so -print -quit)")
[ -f "$libdir/libzil.lib.so" ] || fail "libzil.lib.so is not installed"
for header in zil.h zil_version.h zil_backend.h zil_i915.h zil_ioctl.h zil_mode.h orvane_host.h; do
	[ -f "$prefix/include/$header" ] || fail "$header is not installed"
done
for file in "$libdir/pkgconfig/zil.pc" "$libdir/cmake/zil/zilConfig.cmake" \
	"$libdir/cmake/zil/zilConfigVersion.cmake"; do
	[ -f "$file" ] || fail "$file is not installed"
done

step "pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion zil)" = "1.3.0" ] || fail "zil.pc names version $(pkg-config --modversion zil)"
pkg-config --cflags zil | grep -q -- "-I$prefix/include" || fail "Cflags: $(pkg-config --cflags zil)"

step "examples with CMake, find_package(zil)"
"$cmake" -S "$src/examples" -B "$scratch/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
	-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
	-DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
	-DCMAKE_EXE_LINKER_FLAGS="$flags" >"$scratch/cmake.log" || {
	cat "$scratch/cmake.log"
	fail "configuring the examples"
}
"$cmake" --build "$scratch/cmake-build" >>"$scratch/cmake.log" 2>&1 || {
	cat "$scratch/cmake.log"
	fail "building the examples with CMake"
}
example "$scratch/cmake-build/c_client" "marker 0x600df00d"
example "$scratch/cmake-build/cpp_client" "marker 0xc0ffee00"

step "examples with make, pkg-config"
cp -r "$src/examples" "$scratch/make-build"
rm -rf "$scratch/make-build/build"
make -C "$scratch/make-build" CC="$cc" CXX="$cxx" CFLAGS="-O2 -Wall -Wextra -Werror $flags" \
	CXXFLAGS="-O2 -Wall -Wextra -Werror $flags" LDFLAGS="$flags" >"$scratch/make.log" 2>&1 || {
	cat "$scratch/make.log"
	fail "building the examples with make"
}
example "$scratch/make-build/c_client" "marker 0x600df00d"
example "$scratch/make-build/cpp_client" "marker 0xc0ffee00"

step "installed tools"
for tool in zil-info zil-selfcheck zil-draw; do
	[ -x "$prefix/bin/$tool" ] || { echo "($tool is not built)"; continue; }
	"$prefix/bin/$tool" --version | grep -qx "$tool (libzil) 1.3.0" || fail "$tool --version"
done
[ -x "$prefix/bin/zil-info" ] && { "$prefix/bin/zil-info" >/dev/null || fail "zil-info exits $?"; }
echo "all passed"
