#!/usr/bin/env bash
# Every setting that the host platform reads from the environment (a name
# "ORVANE_..." in its sources) and LIBGL_DEBUG of the C API are described in
# orvane-host(7) and in the guide.
#
#   settings_pages_test.sh <source dir>
set -euo pipefail
src=$1
fail() { echo "FAILED: $*" >&2; exit 1; }

settings=$(grep -rhoE '"ORVANE_[A-Z0-9_]+' "$src/platform/host" --include='*.cpp' --include='*.h' \
	--exclude-dir=testing | tr -d '"' | sort -u)
[ -n "$settings" ] || fail "found no setting in platform/host"
settings="$settings LIBGL_DEBUG"

page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$src/docs/man/orvane-host.7" 2>/dev/null)
environment=$(sed -n '/^ENVIRONMENT/,/^[A-Z]/p' <<<"$page")
for setting in $settings; do
	grep -qE "^ {7}$setting\\b" <<<"$environment" ||
		fail "orvane-host(7) does not describe $setting in its ENVIRONMENT section"
	grep -q "^| \`$setting\`" "$src/docs/guide.md" ||
		fail "the guide's settings table has no row for $setting"
done
echo "described: $(tr '\n' ' ' <<<"$settings")"
