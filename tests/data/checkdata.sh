#!/usr/bin/env bash
# Checks what the package installs for the desktop: the desktop entry, the AppStream metadata,
# the manual page and the shell completion, and that the version is the same everywhere.
# Usage: checkdata.sh SOURCE_DIR BUILD_DATA_DIR VERSION
set -uo pipefail
source_dir=$1
build_dir=$2
version=$3
data="$source_dir/data"
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

# desktop-file-validate prints hints too; only errors and warnings fail.
out=$(desktop-file-validate "$data/vimbrel.desktop" 2>&1)
if grep -Eq 'error:|warning:' <<<"$out"; then
    fail "desktop entry: $out"
fi
for action in capture-area capture-window capture-screen; do
    grep -q "^\[Desktop Action $action\]" "$data/vimbrel.desktop" || fail "no action $action"
done

appstreamcli validate --no-net "$data/org.vimbrel.Vimbrel.metainfo.xml" \
    || fail "AppStream metadata"
grep -q "<release version=\"$version\"" "$data/org.vimbrel.Vimbrel.metainfo.xml" \
    || fail "metainfo has no release $version"
head -n1 "$data/changelog" | grep -q "^vimbrel ($version)" || fail "changelog does not start at $version"

# The manual page renders without a warning and lists every command.
man_warnings=$(groff -man -ww -z "$build_dir/vimbrel.1" 2>&1)
[ -z "$man_warnings" ] || fail "manual page: $man_warnings"
page=$(groff -man -Tascii -P -cbou "$build_dir/vimbrel.1" 2>/dev/null)
for word in capture open editor quit ocr demo join --help --version "EXIT STATUS" "$version"; do
    grep -q -- "$word" <<<"$page" || fail "manual page does not mention $word"
done

bash -n "$data/vimbrel.bash" || fail "bash completion does not parse"

exit $status
