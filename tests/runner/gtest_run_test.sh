#!/usr/bin/env bash
# The runner's verdicts on runner_probe's cases, scenario by scenario: its exit code and the
# lines it must print (each the start of a line of its output).
# usage: gtest_run_test.sh RUNNER COMMAND...
runner=$1
shift
status=0

# check NAME EXPECTED_RC "ENV..." "RUNNER OPTIONS..." LINE...
check() {
  local name=$1 want=$2 env=$3 opts=$4 out rc line ok=1
  shift 4
  # shellcheck disable=SC2086
  out=$(env $env bash "$runner" $opts -- "$@" 2>&1)
  rc=$?
  if [ "$rc" != "$want" ]; then
    echo "$name: exit code $rc, expected $want"
    ok=0
  fi
  for line in "${lines[@]}"; do
    if ! awk -v l="$line" 'index($0, l) == 1 { found = 1 } END { exit !found }' <<<"$out"; then
      echo "$name: no line starting \"$line\""
      ok=0
    fi
  done
  if [ $ok -eq 0 ]; then
    echo "$out" | head -n 80
    status=1
  fi
}

lines=("PASSED ONLY ON A RERUN: RunnerProbe.FailsAfterOthers "
       "PASSED ONLY ON A RERUN: RunnerProbe.CrashesAfterOthers "
       "FAILED: RunnerProbe.FailsAlways "
       "CASES: 6 passed, 2 passed only on a rerun, 1 failed")
check "a case that fails every time" 1 "LVP_PROBE=1" "" "$@"

lines=("PASSED ONLY ON A RERUN: RunnerProbe.FailsAfterOthers "
       "PASSED ONLY ON A RERUN: RunnerProbe.CrashesAfterOthers "
       "CASES: 7 passed, 2 passed only on a rerun, 0 failed")
check "every case passing at last" 0 "LVP_PROBE_ALL_PASS=1" "" "$@"

# The run of all cases is stopped at its bound; the cases after the hung one run on together.
lines=("PASSED ONLY ON A RERUN: RunnerProbe.FailsAfterOthers "
       "PASSED ONLY ON A RERUN: RunnerProbe.HangsAfterOthers "
       "CASES: 7 passed, 2 passed only on a rerun, 0 failed")
check "a hang with the other cases" 0 "LVP_PROBE_ALL_PASS=1 LVP_PROBE_HANG=1" "--timeout 20" "$@"

lines=("FAILED: the program outside its cases"
       "CASES: 5 passed, 0 passed only on a rerun, 3 failed")
check "a process failing at its exit" 1 "LVP_PROBE_ALL_PASS=1 LVP_PROBE_FAIL_AT_EXIT=1" "" "$@"
exit $status
