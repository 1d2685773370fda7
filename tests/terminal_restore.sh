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

folvane=$(realpath "$1")
source_dir=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux.sh" terminal_restore
cases=0

pause_text='Hit any key to return to system'
prompt_log=' Enter Name of Log File to Read ?'

# Starts folvane with the arguments "$@" in a folder of its own holding the
# sample log and the bad logs. The pane's shell writes the program's pid
# (the shell that writes it becomes the program), its exit status and the
# terminal's modes before and after.
start_case() {
  case_name=$1
  shift
  cases=$((cases + 1))
  dir="$work/$case_name"
  mkdir -p "$dir"
  cp "$source_dir/examples/CALLERS.LOG" "$dir/CALLERS.LOG"
  printf 'CALLER #1\r\nANN called\r\nUploaded A.ZIP at 1\r\nCALLER #2\r\n' >"$dir/HEADER.LOG"
  printf 'CALLER #1\r\nNOBODY HERE\r\nbye\r\n' >"$dir/NONAME.LOG"
  local args=""
  for arg in "$@"; do args+=" '$arg'"; done
  tm new-session -d -s "$case_name" -x 80 -y 25 \
    "cd '$dir' && stty -g >stty.before; sh -c 'echo \$\$ >pid; exec \"\$0\" \"\$@\"' '$folvane'$args; echo \$? >status; stty -g >stty.after; touch done; sleep 60"
}

# Waits up to 15 s for the run to end; with "key", answers the key pause
# whenever it shows (a key typed during the pause's first moments is
# thrown away, so it is sent again).
wait_done() {
  for _ in $(seq 150); do
    [ -e "$dir/done" ] && return 0
    if [ "${1:-}" = key ] && screen | grep -qxF "$pause_text"; then
      sleep 0.3
      tm send-keys -t "$case_name" -l 'x'
    fi
    sleep 0.1
  done
  fail "the run did not end"
  return 1
}

# Sends signal $1 to the program from outside.
signal_program() {
  local pid
  pid=$(cat "$dir/pid" 2>/dev/null || true)
  if [ -z "$pid" ]; then
    fail "no pid recorded"
    return 1
  fi
  # Past the pause's first moments, so the signal finds it waiting.
  sleep 0.4
  kill -s "$1" "$pid" 2>/dev/null || fail "kill -s $1 $pid failed"
}

finish_case() {
  local want_status=$1
  screen >"$dir/screen.txt" || true
  local status
  status=$(cat "$dir/status" 2>/dev/null || echo none)
  [ "$status" = "$want_status" ] || fail "exit status $status, not $want_status"
  if [ ! -s "$dir/stty.after" ]; then
    fail "no terminal modes recorded after the run"
  elif ! cmp -s "$dir/stty.before" "$dir/stty.after"; then
    fail "terminal modes changed: $(cat "$dir/stty.before") -> $(cat "$dir/stty.after")"
  fi
  local region
  region=$(tm display-message -p -t "$case_name" \
    '#{scroll_region_upper} #{scroll_region_lower} #{cursor_flag}' || echo unknown)
  [ "$region" = "0 24 1" ] || fail "scroll region and cursor left as '$region', not '0 24 1'"
  cmp -s "$dir/CALLERS.LOG" "$source_dir/examples/CALLERS.LOG" || fail "the log was changed"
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

if [ "$failures" -gt 0 ]; then
  echo "terminal_restore: $failures failure(s) in $cases runs" >&2
  exit 1
fi
echo "terminal_restore: the terminal was as before after all $cases runs"
