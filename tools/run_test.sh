#!/usr/bin/env bash
# Runs one test executable under Wine for ctest. Its verdict line decides, not
# Wine's exit status: under load Wine has been seen to segfault a process
# inside its own TerminateProcess after the test had printed "[  PASSED  ]"
# (about one run in ten of a test that had used many guard pages), and the
# fuzz driver after its "..., no finds" line (about one run in sixty of a
# replay with nothing to replay). A crash in the test itself prints no such
# line (test_main.cpp reports it and exits 3; the fuzz driver records a find
# and exits 1), so it still fails.
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
wine "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if ((status > 128)) && grep -q -E -e '^\[  PASSED  \] 1 test\.' -e '^[a-z0-9_]+: .*, no finds' "$log" &&
   ! grep -q -e '^\[  FAILED  \]' -e '^\*\*\* crash' -e '^find: ' "$log"; then
  echo "run_test: Wine ended with status $status after the test passed; counted as passed" >&2
  exit 0
fi
exit "$status"
