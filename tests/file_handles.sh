#!/usr/bin/env bash
# A run that has no free file handle left when it opens the log stops with
# 67 "Too many files", whether the open itself or the lookup of the name
# (the listing of its folder) meets the limit; the log is there all along,
# so it is never 53 "File not found", and no report is made.
#
# The run takes its names by manual entry from a FIFO. While it waits at
# the first prompt, its limit on open descriptors is lowered so that no
# further one can be had (prlimit); then the names are typed.
#
#   bash tests/file_handles.sh <path-to-folvane> <source-dir>
#
# Every wait has a time limit.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh" file_handles "$@"
cd "$work"

if ! command -v prlimit >/dev/null || [ ! -d /proc/self/fd ]; then
  echo "file_handles: needs prlimit and /proc; skipped"
  exit 77
fi
# The sanitizers' runtime takes descriptors of its own for its checks (a
# pipe to probe memory) and reports a fault where it finds none.
# (ldd's list is taken whole first: grep -q would end the pipe early, and
# under pipefail ldd's broken pipe would then hide the match.)
libraries=$(ldd "$folvane" 2>/dev/null || true)
if grep -qE 'lib(asan|ubsan|tsan)' <<<"$libraries"; then
  echo "file_handles: a sanitizer build; skipped"
  exit 77
fi

prompt=' Enter Name of Log File to Read ? '
too_many='Too many files in module FOLVANE  at address '

# Runs folvane /M, lowers its limit at the first prompt and types the log
# name "$1" and a report name; sets status and out (the console).
run_out_of_handles() {
  rm -f keys console
  mkfifo keys
  "$folvane" /M <keys >console 2>errors &
  local pid=$!
  exec 3>keys
  local waited=0
  until [[ $(cat console) == *"$prompt"* ]]; do
    if [ $waited -ge 200 ] || ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
    waited=$((waited + 1))
  done
  # A new descriptor takes the lowest free number: with that number as the
  # limit, no open can succeed.
  local free=0
  while [ -e /proc/"$pid"/fd/$free ]; do free=$((free + 1)); done
  prlimit --pid "$pid" --nofile=$free:$free
  printf '%s\rREPORT.TXT\r' "$1" >&3
  exec 3>&-
  waited=0
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt 200 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fail "the run did not end"
  fi
  status=0
  wait "$pid" || status=$?
  out=$(cat console)
}

cp "$source_dir/examples/CALLERS.LOG" CALLERS.LOG
cases=(
  "the open of the log:CALLERS.LOG"
  "the listing of its folder:callers.log"
)
for entry in "${cases[@]}"; do
  case_name=${entry%%:*}
  run_out_of_handles "${entry#*:}"
  [ "$status" = 67 ] || fail "status $status, not 67: $out"
  [[ $out == *"$too_many"* ]] || fail "no \"Too many files\" line: $out"
  [ ! -s errors ] || fail "standard error: $(cat errors)"
  [ ! -e REPORT.TXT ] || fail "a report was made"
  cmp -s CALLERS.LOG "$source_dir/examples/CALLERS.LOG" || fail "the log was touched"
done

end_test "all cases passed"
