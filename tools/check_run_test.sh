#!/usr/bin/env bash
# Checks tools/run_test.sh's verdicts against a stand-in for wine that prints
# a given output and ends with a given status (139: killed by SIGSEGV): a
# crash after a passing verdict line counts as passed, every other crash or
# failure keeps its status.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
cat >"$fake/wine" <<'FAKE'
#!/usr/bin/env bash
printf '%b' "$1"
[[ $2 == 139 ]] && kill -SEGV $$
exit "$2"
FAKE
chmod +x "$fake/wine"

failures=0
# output | status wine ends with | status expected of run_test.sh | case
while IFS='|' read -r output status expected what; do
  PATH="$fake:$PATH" "$here/run_test.sh" "$output" "$status" >/dev/null 2>&1
  got=$?
  if [[ $got != "$expected" ]]; then
    echo "check_run_test: $what: status $got, expected $expected"
    failures=$((failures + 1))
  fi
done <<'CASES'
[ RUN      ] A.B\r\n[  PASSED  ] 1 test.\r\n|139|0|a test that passed, then Wine crashed
[ RUN      ] A.B\r\n[  PASSED  ] 1 test.\r\n|0|0|a test that passed
[ RUN      ] A.B\r\n[  FAILED  ] A.B\r\n|1|1|a test that failed
[ RUN      ] A.B\r\n*** crash in A.B\r\n[  PASSED  ] 1 test.\r\n|139|139|a crash report beside a passing line
[ RUN      ] A.B\r\n|139|139|a crash before the verdict
replay a\r\ndvd_idx: replayed 0 files, no finds\r\n|139|0|a replay without finds, then Wine crashed
dvb: 9 inputs in 4.0 s, 2 per second, no finds (3 guarded blocks, 2 from the heap)\r\n|139|0|a fuzz run without finds, then Wine crashed
replay a\r\nfind: crash (input of 3 bytes, hash 00000000)\r\n|1|1|a find
find: crash (input of 3 bytes, hash 00000000)\r\ndvd_idx: replayed 1 files, no finds\r\n|139|139|a find beside a verdict line
replay a\r\n|139|139|a crash in the middle of a replay
CASES
if ((failures > 0)); then
  exit 1
fi
echo "check_run_test: every verdict as expected"
