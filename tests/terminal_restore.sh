#!/usr/bin/env bash
# The terminal after every way a run can end: folvane runs in tmux at 80 x 25
# and the pane's shell compares `stty -g` before and after the run; the
# scroll region and the cursor must be back as well. The ways:
#   normal       a report written, status 0
#   usage        an unusable command line, status 2
#   no-log       error stop before any file is written (53), after the key
#   scan-62      error stop while the log is read: it ends on a header (62)
#   scan-5       error stop on a name item without "called" (5)
#   device-full  error stop while the report is written to /dev/full (57)
#   break        Ctrl-C at a "/M" prompt after two characters (130)
#   int-entry    SIGINT from outside at a "/M" prompt: the break (130)
#   SIG* pause   SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV and SIGABRT sent
#                with kill while the program waits at the key pause
#   SIG* entry   SIGTERM, SIGHUP and SIGSEGV while it waits at a prompt
# A run ended by a signal has the status 128 + the signal's number.
#
#   bash tests/terminal_restore.sh <path-to-folvane> <source-dir>
#
# Every wait has a time limit.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux.sh" terminal_restore "$@"
# Error stops wait for a key; the runs end within 15 s.
run_time_limit=15
# A signal is sent past the pause's first moments, so that it finds the
# program waiting.
signal_delay=0.4

prompt_log=' Enter Name of Log File to Read ?'

# Starts folvane with the arguments "$@" in a folder of its own holding the
# sample log and the bad logs. The pane's shell writes the program's pid
# (the shell that writes it becomes the program), its exit status and the
# terminal's modes before and after.
start_case() {
  new_case "$1"
  shift
  printf 'CALLER #1\r\nANN called\r\nUploaded A.ZIP at 1\r\nCALLER #2\r\n' >"$dir/HEADER.LOG"
  printf 'CALLER #1\r\nNOBODY HERE\r\nbye\r\n' >"$dir/NONAME.LOG"
  local args=""
  for arg in "$@"; do args+=" '$arg'"; done
  start_pane 80 25 "sh -c 'echo \$\$ >pid; exec \"\$0\" \"\$@\"' '$folvane'$args"
}

finish_case() {
  expect_run_end "$1"
  expect_screen_and_log_restored 25
  tm kill-session -t "$case_name" || true
}

signal_number() { kill -l "$1"; }

# --- normal ends -------------------------------------------------------------
start_case normal /I CALLERS.LOG /O OUT.TXT
wait_done || true
[ -s "$dir/OUT.TXT" ] || fail "no report written"
finish_case 0

start_case usage /X
wait_done || true
finish_case 2

# --- error stops, each answered at the key pause ---------------------------
for row in "no-log:MISSING.LOG:OUT.TXT:53" "scan-62:HEADER.LOG:OUT.TXT:62" \
  "scan-5:NONAME.LOG:OUT.TXT:5" "device-full:CALLERS.LOG:/dev/full:57"; do
  IFS=: read -r name log report status <<<"$row"
  start_case "$name" /I "$log" /O "$report"
  wait_text "$pause_text" || true
  wait_done key || true
  finish_case "$status"
done

# --- the break at a prompt ---------------------------------------------------
start_case break /M
if wait_text "$prompt_log"; then
  tm send-keys -t break -l 'ab'
  tm send-keys -t break C-c
  wait_text "$prompt_log ab*Break*" || true
  wait_done key || true
fi
finish_case 130

start_case int-entry /M
if wait_text "$prompt_log"; then
  tm send-keys -t int-entry -l 'ab'
  sleep 0.2
  signal_program INT
  wait_text "$prompt_log ab*Break*" || true
  wait_done key || true
fi
finish_case 130

# --- signals while the program waits ---------------------------------------
for sig in TERM HUP INT QUIT SEGV ABRT; do
  start_case "SIG$sig-pause" /I MISSING.LOG /O OUT.TXT
  if wait_text "$pause_text"; then
    signal_program "$sig"
    wait_done || true
  fi
  finish_case $((128 + $(signal_number "$sig")))
done

for sig in TERM HUP SEGV; do
  start_case "SIG$sig-entry" /M
  if wait_text "$prompt_log"; then
    tm send-keys -t "$case_name" -l 'typed'
    signal_program "$sig"
    wait_done || true
  fi
  finish_case $((128 + $(signal_number "$sig")))
done

end_test "the terminal was as before after all $cases runs" "$cases runs"
