#!/usr/bin/env bash
# Runs one test program. When every test passed and only LeakSanitizer's own check at exit
# crashed (its tracer lost a thread that was ending while it stopped them all), the program runs
# once more, so its leak check is made after all; a failing test is never run again.
set -uo pipefail
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$out" &&
   grep -q "^\[  PASSED  \]" "$out" && ! grep -q "^\[  FAILED  \]" "$out"; then
  echo "run_test_program: the leak check crashed at exit, not a test: running the program once more"
  "$@"
  status=$?
fi
exit "$status"
