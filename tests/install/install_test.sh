#!/usr/bin/env bash
# Installs the build tree into a prefix of its own, builds the examples out
# of tree against that prefix, once through find_package(zil) and once
# through make with pkg-config, and runs them; the installed tools run too.
# Then the documentation, the manual pages and the installed examples: they
# build from share/doc/zil/examples without being told the prefix, and still
# after the prefix was moved (pkg-config --define-prefix); `make clean` needs
# no pkg-config.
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
pc=$libdir/pkgconfig/zil.pc
grep -qx 'libdir=${prefix}/'"${libdir#"$prefix"/}" "$pc" || fail "zil.pc: libdir not below \${prefix}: $(grep libdir= "$pc")"
grep -qx 'includedir=${prefix}/include' "$pc" || fail "zil.pc: includedir not below \${prefix}"
grep -qx 'Libs: -L${libdir} -l:libzil.lib.so' "$pc" || fail "zil.pc: $(grep Libs: "$pc")"
grep -q '^URL: .' "$pc" || fail "zil.pc has no URL"
[ "$(pkg-config --libs zil | xargs)" = "-L$libdir -l:libzil.lib.so" ] || fail "pkg-config --libs zil: $(pkg-config --libs zil)"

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
# what the guide says the examples do: chaining, both store forms, a sync
# object, PRIME sharing, and the start errors told
example "$scratch/cmake-build/c_client" "chained, marker 0x600df00d, qword 0x3333444411112222"
example "$scratch/cmake-build/c_client" "sync object 1 waited for and destroyed"
example "$scratch/cmake-build/cpp_client" "shared handle [0-9]* through descriptor 44, 32768 bytes"
for start in "ORVANE_DEV_GPU=0:the VFS offers no /dev/gpu" \
	"ORVANE_RAM_BUDGET=4096:the budget cannot pay for the main GPU session" \
	"ORVANE_RAM_BUDGET=lots:a setting of the host platform cannot be read"; do
	setting=${start%%:*} told=${start#*:}
	if out=$(env "$setting" "$scratch/cmake-build/c_client" 2>&1); then
		fail "c_client started with $setting"
	fi
	grep -q "orvane_host_start failed: .*: $told" <<<"$out" || fail "c_client with $setting: $out"
done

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

step "documentation and manual pages"
docdir=$prefix/share/doc/zil
for file in LICENSE CHANGELOG.md guide.md examples/c_client.c examples/cpp_client.cpp \
	examples/Makefile examples/CMakeLists.txt; do
	[ -f "$docdir/$file" ] || fail "share/doc/zil/$file is not installed"
done
# every file of docs/ but the manual pages' sources, as it is
(cd "$src/docs" && find . -type f ! -path './man/*') | while read -r file; do
	cmp -s "$src/docs/$file" "$docdir/$file" || fail "docs/${file#./} is not installed as share/doc/zil/${file#./}"
done
[ ! -e "$docdir/man" ] || fail "the manual pages' sources are installed under share/doc/zil"
for page in man3/zil.3 man3/orvane_host_start.3 man7/orvane-host.7; do
	[ -f "$prefix/share/man/$page" ] || fail "share/man/$page is not installed"
done
for tool in "$prefix"/bin/zil-*; do
	tool=$(basename "$tool")
	[ -f "$prefix/share/man/man1/$tool.1" ] || fail "share/man/man1/$tool.1 is not installed"
done
MANWIDTH=80 man -l "$prefix/share/man/man3/zil.3" | grep -q "ZIL(3)" || fail "man -l zil.3"

step "installed examples with make, no PKG_CONFIG_PATH"
make_examples() { # <examples dir>
	env -u PKG_CONFIG_PATH make -C "$1" CC="$cc" CXX="$cxx" CFLAGS="-O2 -Wall -Wextra -Werror $flags" \
		CXXFLAGS="-O2 -Wall -Wextra -Werror $flags" LDFLAGS="$flags" >"$scratch/make.log" 2>&1 || {
		cat "$scratch/make.log"
		fail "building the examples in $1 with make"
	}
}
make_examples "$docdir/examples"
example "$docdir/examples/c_client" "marker 0x600df00d"
example "$docdir/examples/cpp_client" "marker 0xc0ffee00"

step "make clean without pkg-config"
for dir in "$docdir/examples" "$src/examples"; do
	out=$(env -u PKG_CONFIG_PATH PKG_CONFIG=/nonexistent/pkg-config make -C "$dir" clean 2>&1) ||
		fail "make clean in $dir: $out"
	grep -qi "pkg-config\|no such file\|not found" <<<"$out" && fail "make clean in $dir: $out"
done
[ ! -e "$docdir/examples/c_client" ] || fail "make clean left c_client"

step "installed examples with CMake, no CMAKE_PREFIX_PATH"
cmake_examples() { # <examples dir> <build dir>
	"$cmake" -S "$1" -B "$2" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
		-DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
		-DCMAKE_EXE_LINKER_FLAGS="$flags" >"$scratch/cmake.log" 2>&1 &&
		"$cmake" --build "$2" >>"$scratch/cmake.log" 2>&1 || {
		cat "$scratch/cmake.log"
		fail "building the examples in $1 with CMake"
	}
}
cmake_examples "$docdir/examples" "$scratch/installed-cmake-build"
example "$scratch/installed-cmake-build/c_client" "marker 0x600df00d"
example "$scratch/installed-cmake-build/cpp_client" "marker 0xc0ffee00"

step "a moved prefix"
moved=$scratch/moved
mv "$prefix" "$moved"
mlibdir=$moved/${libdir#"$prefix"/}
PKG_CONFIG_PATH=$mlibdir/pkgconfig pkg-config --define-prefix --cflags zil | grep -q -- "-I$moved/include" ||
	fail "pkg-config --define-prefix --cflags: $(PKG_CONFIG_PATH=$mlibdir/pkgconfig pkg-config --define-prefix --cflags zil)"
[ "$(PKG_CONFIG_PATH=$mlibdir/pkgconfig pkg-config --define-prefix --libs zil | xargs)" = "-L$mlibdir -l:libzil.lib.so" ] ||
	fail "pkg-config --define-prefix --libs zil"
make_examples "$moved/share/doc/zil/examples"
example "$moved/share/doc/zil/examples/c_client" "marker 0x600df00d"
example "$moved/share/doc/zil/examples/cpp_client" "marker 0xc0ffee00"
cmake_examples "$moved/share/doc/zil/examples" "$scratch/moved-cmake-build"
example "$scratch/moved-cmake-build/c_client" "marker 0x600df00d"
mv "$moved" "$prefix"

step "installed tools"
for tool in zil-info zil-selfcheck zil-draw; do
	[ -x "$prefix/bin/$tool" ] || { echo "($tool is not built)"; continue; }
	"$prefix/bin/$tool" --version | grep -qx "$tool (libzil) 1.3.0" || fail "$tool --version"
done
[ -x "$prefix/bin/zil-info" ] && { "$prefix/bin/zil-info" >/dev/null || fail "zil-info exits $?"; }
echo "all passed"
