#!/usr/bin/env bash
# scripts/install-deps against stand-ins for id, dpkg-query, sudo and
# apt-get: what it installs, and how it stops where it cannot.
# install_deps_test.sh <source dir>
set -euo pipefail
src=$1
script=$src/scripts/install-deps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
	echo "FAIL: $*" >&2
	failures=$((failures + 1))
}

# bin/ holds only what the script may find: bash and dirname, and the
# stand-ins, which log their calls to $work/calls.
make_bin() { # make_bin <uid> <with sudo: 0|1>
	rm -rf "$work/bin" "$work/calls"
	mkdir "$work/bin"
	ln -s "$(command -v bash)" "$work/bin/bash"
	ln -s "$(command -v dirname)" "$work/bin/dirname"
	printf '#!%s\necho %s\n' "$(command -v bash)" "$1" >"$work/bin/id"
	cat >"$work/bin/dpkg-query" <<STUB
#!$(command -v bash)
for m in \$STUB_MISSING; do [ "\$m" = "\${@: -1}" ] && exit 1; done
printf 'install ok installed'
STUB
	printf '#!%s\necho "apt-get $*" >>%s/calls\n' "$(command -v bash)" "$work" >"$work/bin/apt-get"
	if [ "$2" = 1 ]; then
		printf '#!%s\necho "sudo $1" >>%s/calls\nexec "$@"\n' \
			"$(command -v bash)" "$work" >"$work/bin/sudo"
	fi
	chmod +x "$work/bin"/*
}

run() { # run <env...>: status in $status, stderr in $work/err
	status=0
	env -i PATH="$work/bin" "$@" "$(command -v bash)" "$script" >"$work/out" 2>"$work/err" ||
		status=$?
}

calls() { cat "$work/calls" 2>/dev/null || true; }

pkgs=$(tr '\n' ' ' <"$src/scripts/packages.txt")
first=$(head -n 1 "$src/scripts/packages.txt")
last=$(tail -n 1 "$src/scripts/packages.txt")

# nothing missing: nothing to do
make_bin 1000 0
run STUB_MISSING=
[ "$status" = 0 ] || fail "nothing missing: status $status"
[ -z "$(calls)" ] || fail "nothing missing: called $(calls)"

# missing, neither root nor sudo: the list and the command, status 1
run STUB_MISSING="$first $last"
[ "$status" = 1 ] || fail "no root, no sudo: status $status"
grep -q "missing packages: $first $last\$" "$work/err" || fail "no root, no sudo: no list"
grep -q "apt-get install -y --no-install-recommends $first $last\$" "$work/err" ||
	fail "no root, no sudo: no command"
[ -z "$(calls)" ] || fail "no root, no sudo: called $(calls)"

# the same, skipped
run STUB_MISSING="$first" ZIL_SKIP_DEPS=1
[ "$status" = 0 ] || fail "skipped: status $status"
[ ! -s "$work/err" ] || fail "skipped: said $(cat "$work/err")"

# as root: update, then the missing ones
make_bin 0 0
run STUB_MISSING="$last"
[ "$status" = 0 ] || fail "root: status $status"
[ "$(calls)" = "apt-get update
apt-get install -y --no-install-recommends $last" ] || fail "root: called $(calls)"

# through sudo
make_bin 1000 1
run STUB_MISSING="$first"
[ "$status" = 0 ] || fail "sudo: status $status"
[ "$(calls)" = "sudo apt-get
apt-get update
sudo apt-get
apt-get install -y --no-install-recommends $first" ] || fail "sudo: called $(calls)"

[ "$failures" = 0 ] && echo "install-deps: 5 cases over packages: $pkgs"
exit $((failures != 0))
