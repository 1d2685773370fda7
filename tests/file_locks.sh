#!/usr/bin/env bash
# Two runs at once on the same files. The first run is held open without
# guessing at time: its log is a FIFO that the test feeds only later, or
# its report is a FIFO that the test drains only later, and the test knows
# both of its files are open when "Reading ..., Please Wait" (shown after
# both opens) arrives on its console, another FIFO. Meanwhile:
#   same-report    a second run on the first run's report stops with 70
#   report-as-log  a run that reads the first run's report stops with 70
#   log-as-report  a run that writes the first run's log stops with 70
# and the file each of them met is exactly as before, while the first run
# ends normally with the report that a run on its own gives.
#
#   bash tests/file_locks.sh <path-to-folvane> <source-dir>
#
# Every wait has a time limit.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh" file_locks "$@"
cd "$work"

denied='Permission denied in module FOLVANE  at address '

# Runs folvane to its end with the arguments "$@", standard input empty;
# sets status and out (the console).
run_alone() {
  status=0
  timeout 20 "$folvane" "$@" </dev/null >alone.out 2>alone.err 3<&- 4<&- 5<&- || status=$?
  out=$(cat alone.out)
}

# Expects the last run_alone to have stopped with 70 and its message.
expect_denied() {
  [ "$status" = 70 ] || fail "status $status, not 70: $out"
  [[ $out == *"$denied"* ]] || fail "no \"Permission denied\" line: $out"
  [ ! -s alone.err ] || fail "standard error: $(cat alone.err)"
}

# Reads the console of the first run from descriptor 3 until both of its
# files are open.
wait_both_open() {
  local line
  while IFS= read -r -t 20 line <&3; do
    [[ $line == *", Please Wait"* ]] && return 0
  done
  fail "the first run never showed \"Please Wait\""
  return 1
}

# The report of a run on its own, for comparing.
reference_report() {
  mkdir -p ref
  cp "$1" ref/LOG
  (cd ref && timeout 60 "$folvane" /I LOG /O REPORT </dev/null >/dev/null 3<&- 4<&- 5<&-)
  cat ref/REPORT
  rm -rf ref
}

# --- the first run's log is a FIFO: it holds its report open ---------------
case_name=same-report
cp "$source_dir/examples/CALLERS.LOG" CALLERS.LOG
printf 'LAST MONTH\r\n' >UPLOADS.TXT
mkfifo feed console
exec 4<>feed # open for both ways: never waits, and the first run can open it
timeout 60 "$folvane" /I feed /O UPLOADS.TXT </dev/null >console 2>first.err 4<&- &
first=$!
exec 3<console
if wait_both_open; then
  run_alone /I CALLERS.LOG /O UPLOADS.TXT
  expect_denied
  [ "$(cat UPLOADS.TXT)" = $'LAST MONTH\r' ] || fail "the first run's report was touched"

  case_name=report-as-log
  run_alone /I uploads.txt /O OTHER.TXT
  expect_denied
  [ ! -e OTHER.TXT ] || fail "the report of the refused run was created"
fi
case_name=same-report
timeout 20 cat CALLERS.LOG >&4 || fail "the first run did not read its log"
exec 4>&-
cat <&3 >first.out
exec 3<&-
status=0
wait "$first" || status=$?
[ "$status" = 0 ] || fail "the first run ended with $status: $(cat first.out)"
grep -qF 'Your Upload Listing is Completed!' first.out || fail "no completion notice"
[ ! -s first.err ] || fail "standard error: $(cat first.err)"
reference_report CALLERS.LOG >expected.txt
cmp -s UPLOADS.TXT expected.txt || fail "the first run's report is not the whole report"
rm -f feed console

# --- the first run's report is a FIFO: it holds its log open ---------------
# The report is larger than a pipe holds (1.8 MB), so the first run cannot
# end before the test reads it.
case_name=log-as-report
awk 'BEGIN {
  printf "*** This callers log was started Dec 01 1994 00:00:05. <<<\r\n"
  for (c = 1; c <= 1200; c++) {
    printf "CALLER #%d\r\nUSER %d called at 08:15\r\n", c, c
    for (i = 0; i < 100; i++) printf "Uploaded F%d_%d.ZIP at 08:20\r\n", c, i
  }
  printf "This callers log was ended Dec 31 1994 23:59!<<<<<<<<<<<<\r\n"
}' >BIG.LOG
cp BIG.LOG BIG.ORIG
mkfifo out console
exec 5<>out
timeout 60 "$folvane" /I BIG.LOG /O out </dev/null >console 2>first.err 5<&- &
first=$!
exec 3<console
if wait_both_open; then
  for name in BIG.LOG big.log; do
    run_alone /I CALLERS.LOG /O "$name"
    expect_denied
  done
  cmp -s BIG.LOG BIG.ORIG || fail "the first run's log was changed"
  kill -0 "$first" 2>/dev/null || fail "the first run had ended: the test proved nothing"
fi
exec 6<out 5>&-
cat <&6 >report.got
exec 6<&-
cat <&3 >first.out
exec 3<&-
status=0
wait "$first" || status=$?
[ "$status" = 0 ] || fail "the first run ended with $status: $(cat first.out)"
[ ! -s first.err ] || fail "standard error: $(cat first.err)"
reference_report BIG.LOG >expected.txt
cmp -s report.got expected.txt || fail "the first run's report is not the whole report"
cmp -s BIG.LOG BIG.ORIG || fail "the log was changed"

end_test "every second run stopped with 70 and left the files alone"
