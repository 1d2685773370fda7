#!/usr/bin/env bash
# A break while the run waits for a file, with standard input and output
# redirected: one SIGINT at a random moment of the run (after both files
# are open), twenty times a case, always gives "*Break*" on the console
# and status 130, and the run ends at once. The cases:
#   report-fifo  the report is a FIFO that is held open but never read: the
#                report's writes wait once the FIFO is full
#   log-fifo     the log is a FIFO whose writer has put in part of the log
#                and then neither writes nor closes it: the scan's reads wait
#   stdout-fifo  standard output is a full FIFO that nobody reads: the
#                console's first write waits; the run still ends by the
#                break stop with 130
#   open-log-fifo, open-report-fifo  the log (the report) is a FIFO that
#                has no other end, in a folder of 60,000 files, named in
#                another case than on the disk: the folder is listed, then
#                the open waits for ever; a SIGINT at any moment across the
#                listing and the open (0 to 30 ms after the start-up
#                screen) ends the run at once with "*Break*" and 130
#   late-writer  the log is a FIFO whose writer comes 0.3 s after the start
#                and holds it open without writing at first: the open waits
#                for it, the run reads the whole log as it comes and writes
#                the report a run of the log as a file gives
#
#   bash tests/break_fifo.sh <path-to-folvane> <source-dir>
#
# Every wait has a time limit.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh" break_fifo "$@"
cd "$work"
# A command started with & keeps SIGINT only under job control.
set -m

# A log of 4,096 copies of the sample: a report of about 600 KB, far more
# than a FIFO holds.
cp "$source_dir/examples/CALLERS.LOG" BIG.LOG
for _ in $(seq 12); do cat BIG.LOG BIG.LOG >TWICE.LOG && mv TWICE.LOG BIG.LOG; done

# Waits up to 10 s until the file $1 holds the text $2.
wait_for_text() {
  for _ in $(seq 1000); do
    grep -qF "$2" "$1" 2>/dev/null && return 0
    sleep 0.01
  done
  return 1
}
# Until the console file $1 holds "Please Wait": both files are open, the
# break requests are on.
wait_open() { wait_for_text "$1" ', Please Wait'; }

# Waits up to 10 s for process $1 to end; sets status.
wait_end() {
  for _ in $(seq 1000); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.01
  done
  if kill -0 "$1" 2>/dev/null; then
    fail "round $round: the run did not end after the SIGINT"
    kill -KILL "$1"
  fi
  status=0
  wait "$1" || status=$?
}

# Checks the console file $1 and the status of a round.
expect_break() {
  [ "$status" = 130 ] || fail "round $round: status $status, not 130"
  grep -qF '*Break*' "$1" || fail "round $round: no \"*Break*\": $(tr -d '\r' <"$1" | tail -n 3)"
}

# Sends SIGINT to $1 0 to 0.2 s after both its files are open.
interrupt_soon() {
  wait_open "$2" || fail "round $round: the run never opened its files"
  sleep "0.$(printf '%03d' $((RANDOM % 200)))"
  kill -INT "$1"
}

# Twenty rounds of a run whose file is the FIFO $1, held open by the test
# (descriptor 8) with what the command $2 puts in and nothing more; the
# run's arguments follow.
break_rounds() {
  local fifo=$1 fill=$2
  shift 2
  mkfifo "$fifo"
  for round in $(seq 20); do
    exec 8<>"$fifo"
    "$fill"
    "$folvane" "$@" </dev/null >console.$round 2>&1 8<&- &
    pid=$!
    interrupt_soon "$pid" console.$round
    wait_end "$pid"
    expect_break console.$round
    exec 8<&-
  done
}

# A reader that never reads.
case_name=report-fifo
break_rounds REPORT.FIFO : /I BIG.LOG /O REPORT.FIFO

# Part of the log, so that the scan is under way when it waits.
part_of_the_log() { head -c 30000 BIG.LOG >&8; }
case_name=log-fifo
break_rounds LOG.FIFO part_of_the_log /I LOG.FIFO /O REPORT.TXT

# Standard output a FIFO that is full and never read: the first console
# write waits. "*Break*" cannot get through, so the status is asked of a
# parent that tells an exit with 130 (a wait status of 130 * 256) from an
# end by the signal (2).
case_name=stdout-fifo
mkfifo CONSOLE.FIFO
for round in $(seq 20); do
  exec 8<>CONSOLE.FIFO
  head -c 65536 /dev/zero >&8 # a full FIFO
  rm -f status
  perl -e 'system(@ARGV); open(my $f, ">", "status") or die; print $f "$?\n"' \
    "$folvane" /I BIG.LOG /O REPORT.TXT </dev/null >CONSOLE.FIFO 2>errors 8<&- &
  parent=$!
  # The run waits in its first write once it is in poll.
  run=""
  for _ in $(seq 200); do
    run=$(pgrep -P "$parent" | head -n 1 || true)
    [ -n "$run" ] && grep -q poll "/proc/$run/wchan" 2>/dev/null && break
    sleep 0.01
  done
  if [ -z "$run" ]; then
    fail "round $round: the run never started"
  else
    kill -INT "$run"
  fi
  wait_end "$parent"
  wait_status=$(cat status 2>/dev/null || echo none)
  [ "$wait_status" = $((130 * 256)) ] || fail "round $round: wait status $wait_status, not the exit with 130"
  exec 8<&-
done

# --- the open of a FIFO without its other end --------------------------------
# A folder of 60,000 files beside the FIFOs, whose names are in lower case:
# the command line's upper-case names are not there as typed, and the
# folder is listed before the open.
mkdir MANY
(cd MANY && seq -f 'f%05g' 60000 | xargs touch && mkfifo log.fifo report.fifo)

# Until the console file $1 shows the start-up screen: the break requests
# are on.
wait_started() { wait_for_text "$1" 'FOLVANE, A Spitfire'; }

# Twenty rounds of a run with the arguments "$@", a SIGINT 0 to 30 ms after
# its start-up screen: "*Break*" and 130 at once.
open_rounds() {
  for round in $(seq 20); do
    "$folvane" "$@" </dev/null >console.$round 2>&1 &
    pid=$!
    wait_started console.$round || fail "round $round: no start-up screen"
    sleep "0.0$(printf '%02d' $((RANDOM % 30)))"
    kill -INT "$pid"
    wait_end "$pid"
    expect_break console.$round
  done
}

case_name=open-log-fifo
open_rounds /I MANY/LOG.FIFO /O REPORT.TXT
case_name=open-report-fifo
cp "$source_dir/examples/CALLERS.LOG" CALLERS.LOG
open_rounds /I CALLERS.LOG /O MANY/REPORT.FIFO

# A writer that comes late and waits before it writes: the open waits for
# it, and the whole log is read.
case_name=late-writer
"$folvane" /I CALLERS.LOG /O EXPECTED.TXT </dev/null >/dev/null
rm -f REPORT.TXT
"$folvane" /I MANY/LOG.FIFO /O REPORT.TXT </dev/null >console.late 2>&1 &
pid=$!
sleep 0.3
exec 8>MANY/log.fifo
sleep 0.3
cat CALLERS.LOG >&8
exec 8>&-
round=late
wait_end "$pid"
[ "$status" = 0 ] || fail "status $status, not 0: $(tr -d '\r' <console.late | tail -n 3)"
cmp -s REPORT.TXT EXPECTED.TXT || fail "the report is not the one of the log as a file"

end_test "all rounds passed"
