#!/usr/bin/env bash
# Runs every case of a GoogleTest program in one process, then each case that did not pass there
# again, alone in a process of its own, up to --reruns times. Under Wine a process start costs more
# than most cases; a rare crash of Wine still shows apart from a fault of ours, since the case that
# fails alone as well fails the run, and a case that passed only on a rerun is named.
# usage: gtest-run.sh [--reruns N] [--timeout SECONDS] [--case-timeout SECONDS] -- COMMAND...
#   COMMAND is the test program, with its emulator in front when there is one. --timeout bounds
#   the run of all cases, --case-timeout each run of one case; a run past its bound is stopped
#   and its unfinished case counts as failed there; a case that runs past its bound alone is not
#   tried again (a hang of ours would cost the bound each time).
# Prints one line "CASES: <passed> passed, <reruns> passed only on a rerun, <failed> failed",
# each "PASSED ONLY ON A RERUN: <case>" and "FAILED: <case>" with the output that went with it,
# and the whole output of the first run. Exits 1 when a case failed every time.
set -uo pipefail
reruns=2 timeout=300 case_timeout=120
while [ $# -gt 0 ]; do
  case $1 in
    --reruns) reruns=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --case-timeout) case_timeout=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "gtest-run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: gtest-run.sh [options] -- COMMAND..." >&2; exit 2; }
cmd=("$@")
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

# run LIMIT OUT [ARGS...]: the program with ARGS, its output (without Windows' carriage returns)
# in OUT; returns its exit code.
run() {
  local limit=$1 out=$2
  shift 2
  # (bash's own word on a program killed by a signal goes nowhere: the output tells.)
  { timeout -k 10 "$limit" "${cmd[@]}" "$@" </dev/null 2>&1 | tr -d '\r' >"$out"; } 2>/dev/null
  return "${PIPESTATUS[0]}"
}

# results OUT: "P case" for each case that passed (or skipped), "F case" for each that failed,
# "C case" for the case the process was in when it ended, and "D" when the run reached its end.
results() {
  awk '
    /^\[ RUN      \] / { cur = substr($0, 14); next }
    /^\[       OK \] |^\[  SKIPPED \] / {
      n = substr($0, 14)
      if (cur != "" && (n == cur || index(n, cur " (") == 1)) { print "P " cur; cur = "" }
      next
    }
    /^\[  FAILED  \] / {
      n = substr($0, 14)
      if (cur != "" && (n == cur || index(n, cur " (") == 1 || index(n, cur ", where ") == 1)) {
        print "F " cur; cur = ""
      }
      next
    }
    /^\[==========\] [0-9]+ tests? from .* ran\./ { done = 1 }
    END { if (cur != "") print "C " cur; if (done) print "D" }' "$1"
}

# case_output OUT CASE: what the program printed while it ran CASE.
case_output() {
  awk -v c="$2" '
    $0 == "[ RUN      ] " c { on = 1 }
    on { print "    " $0 }
    on && /^\[  FAILED  \] |^\[       OK \] / && index(substr($0, 14), c) == 1 { exit }' "$1" | tail -n 60
}

# listed: every case of the program that runs by default, one a line, in the program's order.
listed() {
  run "$case_timeout" "$work/list" --gtest_list_tests || return 1
  awk '
    /^[^ ]/ { if ($1 ~ /\.$/) suite = $1; next }
    /^  [^ ]/ {
      name = suite $1
      if (name !~ /(^|\/|\.)DISABLED_/) print name
    }' "$work/list"
}

passed=() queue=() rerun_passed=() failed=()
declare -A seen firstOut
unexplained=0

# cases OUT [ARGS...]: one process for the cases ARGS select. Records those that passed and
# queues the others, in the order met, for a rerun alone; returns 1 when the process did not
# reach its end. A failed exit that no case explains sets "unexplained".
cases() {
  local out=$1
  shift
  run "$timeout" "$out" "$@"
  local rc=$? line kind name done=0 blamed=0
  while IFS= read -r line; do
    kind=${line%% *} name=${line#* }
    case $kind in
      P) passed+=("$name"); seen[$name]=1 ;;
      F | C) queue+=("$name"); seen[$name]=1; firstOut[$name]=$out; blamed=1 ;;
      D) done=1 ;;
    esac
  done < <(results "$out")
  [ $rc -ne 0 ] && [ $blamed -eq 0 ] && unexplained=1
  [ $done -eq 1 ]
}

if ! cases "$work/run0"; then
  # The process ended early: the cases it never reached run again together, the one it was
  # in alone, later.
  if ! all=$(listed); then
    echo "FAILED: the program did not list its cases:"
    sed 's/^/    /' "$work/list"
    echo "--- output of the run of all cases:"
    cat "$work/run0"
    exit 1
  fi
  round=0
  while :; do
    rest=()
    while IFS= read -r name; do
      [ -n "$name" ] && [ -z "${seen[$name]:-}" ] && rest+=("$name")
    done <<<"$all"
    [ ${#rest[@]} -eq 0 ] && break
    # A filter of whole names, of at most about 8000 characters a process.
    filter="" count=0
    for name in "${rest[@]}"; do
      [ ${#filter} -gt 8000 ] && break
      filter="$filter${filter:+:}$name"
      count=$((count + 1))
    done
    round=$((round + 1))
    cases "$work/run$round" "--gtest_filter=$filter"
    # A run that reached none of its cases would come round again: they go one by one.
    if ! results "$work/run$round" | grep -q '^[PFC] '; then
      for name in "${rest[@]:0:count}"; do
        queue+=("$name"); seen[$name]=1; firstOut[$name]=$work/run$round
      done
    fi
  done
fi

for name in "${queue[@]}"; do
  ok=0
  for ((i = 1; i <= reruns; ++i)); do
    run "$case_timeout" "$work/alone" "--gtest_filter=$name"
    rc=$?
    if [ $rc -eq 0 ] && results "$work/alone" | grep -qxF "P $name"; then
      ok=1
      break
    fi
    if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
      echo "(the run of $name alone passed its bound of $case_timeout s)" >>"$work/alone"
      break
    fi
  done
  if [ $ok -eq 1 ]; then
    rerun_passed+=("$name")
    echo "PASSED ONLY ON A RERUN: $name (failed with the other cases, passed alone on try $i):"
    case_output "${firstOut[$name]}" "$name"
  else
    failed+=("$name")
    echo "FAILED: $name (with the other cases and alone $((i > reruns ? reruns : i)) times); alone it said:"
    sed 's/^/    /' "$work/alone" | tail -n 80
  fi
done

# Every case ended, but a process failed outside them (at its exit, or in the set-up or
# tear-down of a suite or of the environment): the whole program once more tells whether it
# does so every time.
if [ $unexplained -eq 1 ]; then
  if run "$timeout" "$work/again"; then
    echo "PASSED ONLY ON A RERUN: the program (it failed outside its cases, then ran through):"
  else
    failed+=("the program outside its cases")
    echo "FAILED: the program outside its cases, twice; the second time it said:"
    sed 's/^/    /' "$work/again" | tail -n 80
    echo "and the first time:"
  fi
  sed 's/^/    /' "$work/run0" | tail -n 60
fi

echo "CASES: $((${#passed[@]} + ${#rerun_passed[@]})) passed, ${#rerun_passed[@]} passed only on a rerun, ${#failed[@]} failed"
echo "--- output of the run of all cases:"
cat "$work/run0"
[ ${#failed[@]} -eq 0 ]
