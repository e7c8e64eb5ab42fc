#!/usr/bin/env bash
# Runs one test of the sanitizer build. At exit LeakSanitizer stops every thread with a tracer
# before it scans memory, and in processes that loaded the GL driver that tracer now and then
# crashes ("Tracer caught signal 11"), long after the test has passed. That is a fault of the
# checker and says nothing about the test, so then, and only then, the test runs once more. A
# failing test or a leak report is never run again.
#   bash leak_checker_retry.sh COMMAND [ARGS...]
set -uo pipefail

# Listing the tests must keep its output exactly as the program prints it.
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac

log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$log" &&
   grep -q "Tracer caught signal" "$log"; then
  echo "== the leak checker's tracer crashed at exit; running the test once more"
  "$@"
  status=$?
fi
exit "$status"
