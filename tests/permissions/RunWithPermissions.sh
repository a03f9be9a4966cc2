#!/usr/bin/env bash
# Runs test cases that need file permissions to hold for the test process, as root: without the
# capabilities that let root pass over them (it meets a file's mode as its owner would). Not root:
# exits 77 (skipped), the plain run of the test has the cases. Fails when a case is skipped.
#   RunWithPermissions.sh <test program> <gtest filter>
set -uo pipefail
[[ $(id -u) == 0 ]] || exit 77
drop=-dac_override,-dac_read_search
out=$(SMSVANTOR_EXPECT_FILE_PERMISSIONS=1 setpriv --bounding-set "$drop" --inh-caps="$drop" "$1" --gtest_filter="$2" 2>&1)
rc=$?
echo "$out"
[[ $rc == 0 ]] || exit 1
if grep -q '^\[  SKIPPED \]' <<<"$out" || ! grep -q '^\[  PASSED  \] [1-9]' <<<"$out"; then
  echo "FAIL: a case did not run"
  exit 1
fi
