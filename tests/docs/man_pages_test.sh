#!/usr/bin/env bash
# The manual pages of docs/man: each renders with man -l (groff) without a
# warning, names itself in its NAME section, and each tool's page lists the
# options of the tool's --help, no more and no fewer.
#
#   man_pages_test.sh <source dir> [<tool program>...]
set -euo pipefail
src=$1
shift
pages=$src/docs/man
fail() { echo "FAILED: $*" >&2; exit 1; }
export LC_ALL=C.UTF-8 MANWIDTH=80
unset MANOPT MANPAGER PAGER MANROFFOPT

command -v man >/dev/null || fail "man is not installed (Debian: man-db, groff-base)"
count=0
for page in "$pages"/*.[1-9]; do
	name=$(basename "$page")
	warnings=$(man --warnings=w -l "$page" 2>&1 >/dev/null) || fail "man -l $name fails"
	[ -z "$warnings" ] || fail "man -l $name warns: $warnings"
	text=$(man -l "$page" 2>/dev/null)
	title=${name%.*}
	grep -q "^NAME" <<<"$text" || fail "$name has no NAME section"
	sed -n '/^NAME/{n;p;}' <<<"$text" | grep -q "^ *$title  *- " ||
		fail "$name: NAME does not begin with '$title - '"
	count=$((count + 1))
done
[ $count -gt 0 ] || fail "no manual pages in $pages"

# The options a text lists: "-x, --long" at the start of an indented line.
options() { grep -oE '^ +-[A-Za-z0-9], --[a-z][a-z0-9-]*' | sed 's/^ *//' | sort -u; }

for tool in "$@"; do
	name=$(basename "$tool")
	page=$pages/$name.1
	[ -f "$page" ] || fail "$name has no manual page docs/man/$name.1"
	from_help=$("$tool" --help | options)
	from_page=$(man -l "$page" 2>/dev/null | sed -n '/^OPTIONS/,/^[A-Z]/p' | options)
	[ -n "$from_help" ] || fail "$name --help lists no options"
	[ "$from_help" = "$from_page" ] || fail "$name: --help lists
$from_help
but its page lists
$from_page"
	echo "$name: $(tr '\n' ' ' <<<"$from_help")"
done
echo "all $count pages render without warnings"
