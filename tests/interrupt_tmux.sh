#!/usr/bin/env bash
# Signals, the break, job control and resizes on a real terminal: folvane in
# tmux, reading a log from a FIFO that this script holds open, so the scan
# is still going on whenever the script acts (no sleep guesses the timing);
# closing the FIFO ends the log. The cases:
#   SIG*         every signal whose default action ends the process, sent
#                during the scan in a 12-row pane (the scroll region is set):
#                the terminal's modes, the scroll region and the cursor as
#                before the run, status 128 + the signal's number
#   ignored      SIGPIPE and SIGXFSZ during the scan change nothing
#   ctrl-c       Ctrl-C during the scan: "*Break*", the key pause, 130, the
#                old report kept (it received no byte)
#   int          SIGINT from outside during the scan: the same break
#   report-fifo  Ctrl-C or SIGINT while the report, a FIFO nobody reads, waits:
#                the same break
#   ctrl-z       Ctrl-Z during the scan in an interactive shell, then fg: the
#                terminal is the shell's while stopped, the screen is the
#                program's again after fg, and the run ends normally
#   tstp-prompt  SIGTSTP at a "/M" prompt, then fg: the typed text is kept
#                and editing goes on; Ctrl-Z types byte 26 there
#   bg-then-fg   Ctrl-Z during the scan, then bg: the shell's lines stay on
#                the screen; fg draws the run's screen anew
#   background-screen  a run started with & at the terminal draws nothing
#   open-wait    Ctrl-Z while the open of a log FIFO waits for its writer,
#                then bg and fg: the terminal is the shell's at once, fg
#                draws the screen anew at once, and Ctrl-C then breaks
#   stalled      standard output a terminal that does not drain (XOFF, input
#                redirected): a SIGINT while the console's write waits ends
#                the run at once with 130
#   background   runs started with & that need no key never stop and
#                never wait for a key
#   background-prompt-*  "/M &" (also with TERM=dumb): stopped until fg, as
#                a job that reads its terminal; then the screen, the prompts
#                and the run as usual
#   smaller      a resize to 40 x 10 during the scan: the rows up to the
#                cursor's of the finished screen, cut at column 40
#   larger       a resize to 100 x 40: the finished screen in the top left
#
#   bash tests/interrupt_tmux.sh <path-to-folvane> <source-dir>
#
# Every wait has a time limit.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux.sh" interrupt_tmux "$@"

started_text='         This callers log starts at Dec 01 1994 00:00:05'
completed_text='         Your Upload Listing is Completed!'
old_report='The report of last month.'

# A folder for the case with the sample log, an old report and the FIFO
# FEED.LOG, held open for writing on descriptor 7 and fed the sample log.
prepare_case() {
  new_case "$1"
  echo "$old_report" >"$dir/OUT.TXT"
  mkfifo "$dir/FEED.LOG"
  exec 7<>"$dir/FEED.LOG"
  cat "$dir/CALLERS.LOG" >&7
}

# The end of the fed log.
close_feed() { exec 7>&-; }

# Starts folvane on the FIFO in a pane of $1 x $2; the pane's shell writes
# the program's pid, its exit status and the terminal's modes before and
# after, and nothing on the screen. (A tmux server started here must not
# hold the FIFO open: descriptor 7 is closed for it.)
start_scan() {
  start_pane "$1" "$2" "sh -c 'echo \$\$ >pid; exec \"\$0\" /I FEED.LOG /O OUT.TXT' '$folvane'" 7>&-
}

# Waits up to 10 s until tmux reports $2 for the format $1.
wait_state() {
  for _ in $(seq 100); do
    [ "$(tm display-message -p -t "$case_name" "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "'$1' is '$(tm display-message -p -t "$case_name" "$1")', not '$2'"
  return 1
}

# Waits up to 10 s until the screen is exactly the file $1.
wait_screen_is() {
  for _ in $(seq 100); do
    screen | cmp -s - "$1" && return 0
    sleep 0.1
  done
  fail "the screen is not the one expected:"
  screen | diff "$1" - | sed 's/^/    /' >&2 || true
  return 1
}

# The checks after every run: status, modes, scroll region (a pane of $2
# rows) and cursor, the log untouched; then the session goes.
finish_case() {
  expect_run_end "$1"
  expect_screen_and_log_restored "${2:-25}"
  close_feed
  tm kill-session -t "$case_name" || true
}

make_reference_report

# --- every signal that ends the process ------------------------------------
ending_signals="${SIGNALS:-HUP QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 ALRM TERM STKFLT XCPU VTALRM PROF IO PWR SYS}"
[ -n "${SIGNALS:-}" ] || for n in $(seq "$(kill -l RTMIN)" "$(kill -l RTMAX)"); do ending_signals+=" $n"; done
for sig in $ending_signals; do
  prepare_case "SIG$sig"
  start_scan 80 12
  # The start-up screen and the notices have scrolled the 11-row text area.
  if wait_text "$started_text" && wait_state '#{scroll_region_lower}' 10; then
    signal_program "$sig"
    wait_done || true
  fi
  number=$sig
  [[ $sig =~ ^[0-9]+$ ]] || number=$(kill -l "$sig")
  finish_case $((128 + number)) 12
done

# --- signals that are ignored ----------------------------------------------
prepare_case ignored
start_scan 80 25
if wait_text "$started_text"; then
  signal_program PIPE
  signal_program XFSZ
  close_feed
  wait_text "$completed_text" && wait_done || true
  cmp -s "$dir/OUT.TXT" "$work/reference/EXPECTED.TXT" || fail "the report differs"
fi
finish_case 0

# --- the break during the scan ---------------------------------------------
for way in ctrl-c int; do
  prepare_case "$way"
  start_scan 80 25
  if wait_text "$started_text"; then
    if [ "$way" = ctrl-c ]; then tm send-keys -t "$case_name" C-c; else signal_program INT; fi
    if wait_row '*Break*' && wait_row "$pause_text"; then
      [ "$(screen | grep -A1 -xF "$started_text" | tail -1)" = '*Break*' ] ||
        fail "'*Break*' is not where the cursor stood"
    fi
    wait_done key || true
    [ "$(cat "$dir/OUT.TXT")" = "$old_report" ] || fail "the old report was changed"
  fi
  finish_case 130
done

# --- the break while the report waits ---------------------------------------
# The report is a FIFO that the script holds open and never reads, the log
# 4,096 copies of the sample (a report far larger than the FIFO holds): the
# run waits in a write of the report. Ctrl-C, or SIGINT from outside, at a
# random moment once both files are open: "*Break*", the key pause, 130.
cp "$source_dir/examples/CALLERS.LOG" "$work/BIG.LOG"
for _ in $(seq 12); do
  cat "$work/BIG.LOG" "$work/BIG.LOG" >"$work/TWICE.LOG" && mv "$work/TWICE.LOG" "$work/BIG.LOG"
done
for round in 1 2 3 4 5 6; do
  prepare_case "report-fifo-$round"
  mkfifo "$dir/REPORT.FIFO"
  exec 9<>"$dir/REPORT.FIFO"
  tm new-session -d -s "$case_name" -x 80 -y 25 \
    "cd '$dir' && stty -g >stty.before; sh -c 'echo \$\$ >pid; exec \"\$0\" /I ../BIG.LOG /O REPORT.FIFO' '$folvane'; echo \$? >status; stty -g >stty.after; touch done; sleep 60" 7>&- 9<&-
  if wait_text ', Please Wait'; then
    sleep "0.$(printf '%03d' $((RANDOM % 300)))"
    if [ $((round % 2)) = 1 ]; then tm send-keys -t "$case_name" C-c; else signal_program INT; fi
    wait_row "$pause_text" || true
    screen | grep -qF '*Break*' || fail "no \"*Break*\" on the screen"
    wait_done key || true
  fi
  exec 9<&-
  finish_case 130
done

# --- job control in an interactive shell -----------------------------------
# A shell with job control and without line editing, so that the terminal
# has the shell's own modes whenever it waits for a command.
start_shell() {
  tm new-session -d -s "$case_name" -x 80 -y 25 \
    "cd '$dir' && PS1='$ ' exec bash --norc --noprofile --noediting -i" 7>&-
  wait_row '$' || true
  tty_name=$(tm display-message -p -t "$case_name" '#{pane_tty}')
  stty -g -F "$tty_name" >"$dir/stty.before"
}

# Types a command line at the shell.
type_line() {
  tm send-keys -t "$case_name" -l "$1"
  tm send-keys -t "$case_name" Enter
}

# While the program is stopped the terminal is the shell's: its modes and
# no scroll region.
expect_shell_has_terminal() {
  wait_text 'Stopped' || return 1
  stty -g -F "$tty_name" | cmp -s - "$dir/stty.before" || fail "modes while stopped are not the shell's"
  [ "$(tm display-message -p -t "$case_name" '#{scroll_region_upper} #{scroll_region_lower}')" = "0 24" ] ||
    fail "a scroll region is left while stopped"
}

# After fg: the screen and the cursor as before the stop.
expect_screen_back() {
  wait_screen_is "$dir/screen.before" || return 1
  [ "$(tm display-message -p -t "$case_name" '#{cursor_y} #{cursor_x}')" = "$(cat "$dir/cursor.before")" ] ||
    fail "the cursor is not back where it was"
}

save_screen() {
  screen >"$dir/screen.before"
  tm display-message -p -t "$case_name" '#{cursor_y} #{cursor_x}' >"$dir/cursor.before"
}

end_shell() {
  type_line "echo \$? >status; stty -g >stty.after"
  for _ in $(seq 100); do
    [ -s "$dir/stty.after" ] && break
    sleep 0.1
  done
  stty -g -F "$tty_name" >"$dir/stty.after"
  # The shell's own prompt ends on its row; the checks see a whole screen.
  finish_case "$1"
}

# The run shows its completion, the shell's prompt comes back, and the
# report is the one a run on its own writes.
expect_completed_report() {
  wait_text "$completed_text" || true
  wait_row '$' || true
  cmp -s "$dir/OUT.TXT" "$work/reference/EXPECTED.TXT" || fail "the report differs"
}

prepare_case ctrl-z
start_shell
type_line "'$folvane' /I FEED.LOG /O OUT.TXT"
if wait_text "$started_text"; then
  save_screen
  tm send-keys -t ctrl-z C-z
  if expect_shell_has_terminal; then
    type_line fg
    if expect_screen_back; then
      close_feed
      expect_completed_report
    fi
  fi
fi
end_shell 0

prepare_case tstp-prompt
start_shell
type_line "'$folvane' /M"
if wait_text ' Enter Name of Log File to Read ?'; then
  tm send-keys -t tstp-prompt -l 'CALL'
  wait_text ' Enter Name of Log File to Read ? CALL' || true
  save_screen
  kill -s TSTP "$(pgrep -P "$(tm display-message -p -t tstp-prompt '#{pane_pid}')")"
  if expect_shell_has_terminal; then
    type_line fg
    if expect_screen_back; then
      tm send-keys -t tstp-prompt -l 'ERS.LOG'
      tm send-keys -t tstp-prompt Enter
      wait_text ' Enter Output File Name ?' || true
      tm send-keys -t tstp-prompt -l 'OUT'
      tm send-keys -t tstp-prompt C-z
      wait_text ' Enter Output File Name ? OUT→' || true
      tm send-keys -t tstp-prompt BSpace
      tm send-keys -t tstp-prompt -l '.TXT'
      tm send-keys -t tstp-prompt Enter
      expect_completed_report
    fi
  fi
fi
end_shell 0

# Ctrl-Z during the scan, then bg: the run goes on in the background and
# leaves the shell's job lines and prompt alone; fg draws its screen anew
# at once, and the run ends normally.
# The screen with the rows the terminal wrapped joined again: the job line
# of a program with a long path is longer than a row.
joined_screen() { tm capture-pane -p -J -t "$case_name" | sed 's/ *$//'; }
# Waits up to 10 s until the joined screen holds $1.
wait_joined_text() {
  for _ in $(seq 100); do
    joined_screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "no line '$1' on the screen:"
  joined_screen | sed 's/^/    |/' >&2
  return 1
}

prepare_case bg-then-fg
start_shell
type_line "'$folvane' /I FEED.LOG /O OUT.TXT"
if wait_text "$started_text"; then
  save_screen
  tm send-keys -t bg-then-fg C-z
  if expect_shell_has_terminal; then
    type_line bg
    if wait_joined_text ' /I FEED.LOG /O OUT.TXT &'; then
      type_line 'echo still-here'
      wait_row 'still-here' || true
      # A redraw in the background would have come at once: the scan waits
      # for the FIFO, and the resumption cuts the wait short.
      sleep 0.5
      joined_screen | grep -qF ' /I FEED.LOG /O OUT.TXT &' || fail "the job line after bg was drawn over"
      screen | grep -qxF 'still-here' || fail "the shell's output after bg was drawn over"
      type_line fg
      if expect_screen_back; then
        close_feed
        expect_completed_report
      fi
    fi
  fi
fi
end_shell 0

# Started with & at the terminal: nothing is drawn while the run goes on
# and ends in the background; its status and the report tell the result.
prepare_case background-screen
start_shell
type_line "clear; '$folvane' /I FEED.LOG /O OUT.TXT & echo started; wait \$!; echo \"amp=\$?\""
if wait_row 'started'; then
  # The run holds the log open before the feed ends, or it would wait for
  # a writer.
  shell_pid=$(tm display-message -p -t background-screen '#{pane_pid}')
  for _ in $(seq 100); do
    run_pid=$(pgrep -P "$shell_pid" | head -n 1 || true)
    [ -n "$run_pid" ] && ls -l "/proc/$run_pid/fd" 2>/dev/null | grep -qF FEED.LOG && break
    sleep 0.1
  done
  close_feed
  wait_row 'amp=0' || true
  screen | grep -qF 'FOLVANE' && fail "the background run drew on the screen"
  screen | grep -qF 'Completed' && fail "the background run drew its end"
  [[ $(screen | head -n 1) =~ ^\[1\]\ [0-9]+$ ]] || fail "the shell's first row is gone: $(screen | head -n 1)"
  cmp -s "$dir/OUT.TXT" "$work/reference/EXPECTED.TXT" || fail "the report differs"
fi
end_shell 0

# Ctrl-Z while the run waits in the open of a FIFO that has no writer, then
# bg and fg: the shell has the terminal at once, and fg draws the run's
# screen anew at once (the wait looks for the foreground); Ctrl-C then
# breaks the run.
prepare_case open-wait
mkfifo "$dir/WAIT.FIFO"
start_shell
type_line "'$folvane' /I WAIT.FIFO /O OUT.TXT"
if wait_text 'FOLVANE, A Spitfire Upload List Generator'; then
  sleep 0.3
  save_screen
  tm send-keys -t open-wait C-z
  if expect_shell_has_terminal; then
    type_line bg
    if wait_joined_text ' /I WAIT.FIFO /O OUT.TXT &'; then
      type_line fg
      if expect_screen_back; then
        tm send-keys -t open-wait C-c
        if wait_row '*Break*' && wait_row "$pause_text"; then
          # A key typed in the pause's first moments is thrown away; one
          # that reaches the shell is erased (the terminal's kill key).
          for _ in $(seq 30); do
            sleep 0.3
            screen | grep -q '^\$' && break
            tm send-keys -t open-wait -l x
          done
          tm send-keys -t open-wait C-u
        fi
      fi
    fi
  fi
fi
end_shell 130

# Started with &, with output redirected and the terminal stopping
# background output: the run neither stops nor changes the modes, and an
# error stop does not wait for a key.
prepare_case background
start_shell
type_line "stty tostop; stty -g >stty.tostop"
type_line "'$folvane' /I CALLERS.LOG /O BG.TXT >bg.out & wait \$!; echo \"bg=\$?\""
wait_row 'bg=0' || true
type_line "'$folvane' /I MISSING.LOG /O BG2.TXT >bg2.out & wait \$!; echo \"bg2=\$?\""
wait_row 'bg2=53' || true
cmp -s "$dir/BG.TXT" "$work/reference/EXPECTED.TXT" || fail "the report differs"
grep -q '^File not found in module' "$dir/bg2.out" || fail "no error line in bg2.out"
grep -q "$pause_text" "$dir/bg2.out" && fail "the background run asked for a key"
stty -g -F "$tty_name" | cmp -s - "$dir/stty.tostop" || fail "the modes were changed"
type_line "stty -tostop"
end_shell 0

# --- a terminal that does not drain -----------------------------------------
# XOFF (Ctrl-S; input redirected, so the terminal's flow control is on)
# before the run starts: the console's first write waits. A SIGINT then
# ends the run within a second, with 130; Ctrl-Q lets the terminal go on.
prepare_case stalled
start_pane 80 25 "while [ ! -e go ]; do sleep 0.02; done; sh -c 'echo \$\$ >pid; exec \"\$0\" /I CALLERS.LOG /O OUT.TXT' '$folvane' </dev/null" 7>&-
tm send-keys -t stalled C-s
touch "$dir/go"
for _ in $(seq 100); do
  [ -s "$dir/pid" ] && break
  sleep 0.05
done
sleep 0.5
pid=$(cat "$dir/pid" 2>/dev/null || true)
if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
  kill -INT "$pid"
  for _ in $(seq 20); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "the run did not end within a second of the SIGINT"
else
  fail "the run was not held up by the stalled terminal"
fi
tm send-keys -t stalled C-q
wait_done || true
finish_case 130
# Started with & where it must read the names from the terminal: stopped
# as the shell stops a job that reads its terminal (the terminal is the
# shell's meanwhile), and after fg the screen with the prompt is drawn and
# the names are read as usual. The shell reports the stop at once (set -b).
# With TERM=dumb the text written in the background comes after fg.
for term in screen dumb; do
  prepare_case "background-prompt-$term"
  start_shell
  type_line "set -b; TERM=$term '$folvane' /M &"
  if expect_shell_has_terminal; then
    type_line fg
    if wait_row ' Enter Name of Log File to Read ?'; then
      type_line 'CALLERS.LOG'
      wait_row ' Enter Output File Name ?' || true
      type_line 'OUT.TXT'
      expect_completed_report
      screen | grep -qxF ' Enter Name of Log File to Read ? CALLERS.LOG' ||
        fail "the first name is not shown"
    fi
  fi
  end_shell 0
done

# --- resizes during the scan -----------------------------------------------
# The finished screen of an undisturbed run at 80 x 25, and its cursor row.
prepare_case reference
start_scan 80 25
wait_text "$started_text" || true
close_feed
wait_done || true
screen >"$work/reference/screen.txt"
reference_row=$(($(tm display-message -p -t reference '#{cursor_y}') + 1))
finish_case 0

prepare_case smaller
start_scan 80 25
if wait_text "$started_text"; then
  tm resize-window -t smaller -x 40 -y 10
  close_feed
  if wait_done; then
    # The ten rows that end with the cursor's, each cut at column 40.
    head -n "$reference_row" "$work/reference/screen.txt" | tail -n 10 | cut -c 1-40 |
      sed 's/ *$//' >"$dir/expected.txt"
    wait_screen_is "$dir/expected.txt" || true
    [ "$(tm display-message -p -t smaller '#{cursor_y}')" = 9 ] || fail "the cursor is not on the last row"
  fi
fi
finish_case 0 10

prepare_case larger
start_scan 80 25
if wait_text "$started_text"; then
  tm resize-window -t larger -x 100 -y 40
  close_feed
  if wait_done; then
    { cat "$work/reference/screen.txt"; for _ in $(seq 15); do echo; done; } >"$dir/expected.txt"
    wait_screen_is "$dir/expected.txt" || true
    [ "$(tm display-message -p -t larger '#{cursor_y}')" = $((reference_row - 1)) ] ||
      fail "the cursor is not where the output ended"
  fi
fi
finish_case 0 40

end_test "all $cases cases passed" "$cases cases"
