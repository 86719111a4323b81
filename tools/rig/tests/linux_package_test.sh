#!/bin/bash
# The Linux sample package: the PPD conforms, and it names the package's own
# filter, which behaves as a CUPS filter.
#   linux_package_test.sh <package/linux>
# shellcheck source=testlib.sh
source "$(dirname "$0")/testlib.sh"
need cupstestppd

package=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# cupstestppd looks for *cupsFilter programs in $CUPS_SERVERBIN/filter: a
# private one holding only the package's filter proves that the PPD names it.
mkdir -p "$scratch/serverbin/filter"
cp "$package/Filter/rastertoquorvant" "$scratch/serverbin/filter/"
report=$(CUPS_SERVERBIN=$scratch/serverbin cupstestppd -v "$package/PPD/Quorvant.ppd" 2>&1)
status=$?
expect_eq "cupstestppd exit status" 0 "$status"
if grep -q 'FAIL' <<<"$report"; then
    fail "cupstestppd reports failures:"$'\n'"$report"
fi
if grep -q 'WARN' <<<"$report"; then
    fail "cupstestppd reports warnings:"$'\n'"$report"
fi

# Attributes the queue's users see, as a table: keyword|expected value.
while IFS='|' read -r keyword expected; do
    actual=$(sed -n "s/^\*$keyword: *//p" "$package/PPD/Quorvant.ppd" | tr -d '"')
    expect_eq "PPD $keyword" "$expected" "$actual"
done <<'TABLE'
cupsFilter|application/vnd.cups-raster 0 rastertoquorvant
DefaultResolution|203dpi
DefaultPageSize|80x297mm
ColorDevice|False
TABLE

# The filter: job data from the file argument or from standard input arrives
# unchanged on standard output; a call without the CUPS arguments is refused.
filter=$package/Filter/rastertoquorvant
[ -x "$filter" ] || fail "$filter is not executable"
printf 'receipt\001\033@\n' >"$scratch/job"
expect_eq "filter with file argument" "$(sha256sum <"$scratch/job")" \
    "$("$filter" 1 user title 1 '' "$scratch/job" | sha256sum)"
expect_eq "filter on standard input" "$(sha256sum <"$scratch/job")" \
    "$("$filter" 1 user title 1 '' <"$scratch/job" | sha256sum)"
"$filter" onlyone >/dev/null 2>&1
expect_eq "filter exit status without CUPS arguments" 1 "$?"

finish
