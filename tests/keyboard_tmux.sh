#!/usr/bin/env bash
# Keyboard entry on a real terminal: "folvane /M" in tmux at 80 x 25.
#   edits   names typed with Home, overwrite, Ins, End, Backspace, Ctrl-Left;
#           the report written and the screen as the manual mode lays it out
#   empty   an empty answer to each prompt: the entry-error message and the
#           repeat (both prompts the first time, only the second the next)
#   break   Ctrl-C after two characters: "*Break*" on the same line, the key
#           pause, exit status 130
#   piped   both names from a pipe, each ended by a carriage return
#   typed-pipe  standard output a pipe: the typing shows as it goes
#   setsid  standard input a terminal that is not the controlling one: the
#           prompts read the keys, the key pause waits
#   term-dumb, term-unset  TERM=dumb or no TERM: no escape byte reaches the
#           terminal, the text has CR LF line ends, the keys are read and
#           the key pause waits
#   late-*  a terminal that answers the cursor query late: the answer never
#           reaches a prompt (late-prompt), the key pause (late-pause) or
#           the shell after the run (late-end), and the keys typed around it
#           are kept
#   full-ctrl-c, full-int  standard output a FIFO that is full and that
#           nobody reads: the echo of the typing waits; Ctrl-C (the line
#           editor's break), or a SIGINT, ends the run at once with 130
# Every case also checks that the terminal modes are as before the run.
#
#   bash tests/keyboard_tmux.sh <path-to-folvane> <source-dir>
#
# Every wait has a time limit.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux.sh" keyboard_tmux "$@"

# Home and End as tmux sends them (ESC [ 1 ~, ESC [ 4 ~); with
# FOLVANE_WINE_CONSOLE set (the Windows program under wine), in their
# ESC [ H and ESC [ F forms, the only ones wine's console turns into keys.
send_home_end() {
  local key=$1
  if [ -n "${FOLVANE_WINE_CONSOLE:-}" ]; then
    case $key in
      Home) key=$'\e[H' ;;
      End) key=$'\e[F' ;;
    esac
    tm send-keys -t "$case_name" -l "$key"
  else
    tm send-keys -t "$case_name" "$key"
  fi
}

prompt_log=' Enter Name of Log File to Read ?'
prompt_report=' Enter Output File Name ?'
entry_error="                    Entry Error. Please Retry."

# Starts the program in its own directory with the sample log; the pane's
# shell records the terminal modes before and after and the exit status.
# $1: case name; $2: the command after the directory change.
start_case() {
  new_case "$1"
  start_pane 80 25 "$2"
}

# Waits up to 10 s until $2 screen rows are exactly $1.
wait_count() {
  for _ in $(seq 100); do
    [ "$(screen | grep -cxF -- "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "not $2 rows '$1' on the screen:"
  screen | sed 's/^/    |/' >&2
  return 1
}

# The rows from the first that is exactly $1, through $2 rows in all.
rows_from() { screen | awk -v first="$1" -v n="$2" '$0 == first { on = 1 } on && n-- > 0'; }

expect_rows() {
  local first=$1
  shift
  local expected
  expected=$(printf '%s\n' "$@")
  local got
  got=$(rows_from "$first" "$#")
  if [ "$got" != "$expected" ]; then
    fail "rows from '$first' differ:"
    diff <(echo "$expected") <(echo "$got") | sed 's/^/    /' >&2 || true
  fi
}

# The rows above the one that is exactly $1, $2 of them.
rows_above() { screen | awk -v row="$1" -v n="$2" '{ r[NR] = $0 } $0 == row { for (i = NR - n; i < NR; i++) print r[i]; exit }'; }

finish_case() {
  expect_run_end "$1"
  tm kill-session -t "$case_name" || true
}

make_reference_report

# --- edits -----------------------------------------------------------------
start_case edits "'$folvane' /m"
if wait_row "$prompt_log"; then
  # "XALLERS.LG": Home, overwrite X with C; End, Left, Ins, insert O.
  tm send-keys -t edits -l 'XALLERS.LG'
  send_home_end Home
  tm send-keys -t edits -l 'C'
  send_home_end End
  tm send-keys -t edits Left IC
  tm send-keys -t edits -l 'O'
  tm send-keys -t edits Enter
  wait_row "$prompt_log CALLERS.LOG" && wait_row "$prompt_report" || true
  # "REPORX.LSTT": Backspace; Ctrl-Left to "LST", two left, overwrite X.
  tm send-keys -t edits -l 'REPORX.LSTT'
  tm send-keys -t edits BSpace C-Left Left Left
  tm send-keys -t edits -l 'T'
  tm send-keys -t edits Enter
  if wait_done; then
    expect_rows "$prompt_log CALLERS.LOG" \
      "$prompt_log CALLERS.LOG" "" "$prompt_report REPORT.LST" "" \
      "         Reading CALLERS.LOG, Please Wait"
    [ "$(rows_above "$prompt_log CALLERS.LOG" 2 | grep -c '^$')" = 2 ] ||
      fail "no two empty lines before the first prompt"
    screen | grep -qxF '         Your Upload Listing is Completed!' ||
      fail "no completion notice"
    if [ -f "$dir/REPORT.LST" ]; then
      cmp -s "$dir/REPORT.LST" "$work/reference/EXPECTED.TXT" ||
        fail "REPORT.LST differs from the report of the command-line run"
    else
      fail "no REPORT.LST written"
    fi
  fi
fi
finish_case 0

# --- empty -----------------------------------------------------------------
start_case empty "'$folvane' /M"
if wait_row "$prompt_log"; then
  tm send-keys -t empty Enter
  wait_row "$entry_error" || true
  tm send-keys -t empty -l 'CALLERS.LOG'
  tm send-keys -t empty Enter
  wait_row "$prompt_report" || true
  tm send-keys -t empty Enter
  if wait_count "$prompt_report" 2; then
    # First answer empty: the message between empty lines, then both empty
    # lines and the first prompt again.
    expect_rows "$prompt_log" \
      "$prompt_log" "" "$entry_error" "" "" "" "$prompt_log CALLERS.LOG" "" \
      "$prompt_report" "" "$entry_error" "" "" "$prompt_report"
  fi
  tm send-keys -t empty C-c
  wait_done key || true
fi
finish_case 130

# --- break -----------------------------------------------------------------
start_case break "'$folvane' /M"
if wait_row "$prompt_log"; then
  tm send-keys -t break -l 'ab'
  tm send-keys -t break C-c
  if wait_row "$prompt_log ab*Break*" && wait_row 'Hit any key to return to system'; then
    expect_rows "$prompt_log ab*Break*" "$prompt_log ab*Break*" 'Hit any key to return to system'
  fi
  wait_done key || true
  [ -z "$(ls "$dir" | grep -v -e '^CALLERS.LOG$' -e '^stty\.' -e '^status$' -e '^done$')" ] ||
    fail "files were written: $(ls "$dir")"
fi
finish_case 130

# --- piped -----------------------------------------------------------------
start_case piped "printf 'callers.log\\rreport.txt\\r' | '$folvane' /M"
if wait_done; then
  expect_rows "$prompt_log callers.log" \
    "$prompt_log callers.log" "" "$prompt_report report.txt" "" \
    "         Reading callers.log, Please Wait"
  if [ -f "$dir/REPORT.TXT" ]; then
    cmp -s "$dir/REPORT.TXT" "$work/reference/EXPECTED.TXT" ||
      fail "REPORT.TXT differs from the report of the command-line run"
  else
    fail "no REPORT.TXT written"
  fi
fi
finish_case 0

# --- typed through a pipe ---------------------------------------------------
# Standard output a pipe (to cat, which shows it on the terminal): what is
# typed shows at once, before Enter.
start_case typed-pipe "'$folvane' /M | cat"
if wait_text "$prompt_log"; then
  tm send-keys -t typed-pipe -l 'CALL'
  wait_text "$prompt_log CALL" || true
  tm send-keys -t typed-pipe -l 'ERS.LOG'
  tm send-keys -t typed-pipe Enter
  if wait_text "$prompt_report"; then
    tm send-keys -t typed-pipe -l 'REPORT'
    wait_text "$prompt_report REPORT" || true
    tm send-keys -t typed-pipe Enter
  fi
  wait_done || true
  expect_rows "$prompt_log CALLERS.LOG" "$prompt_log CALLERS.LOG" "" "$prompt_report REPORT"
  cmp -s "$dir/REPORT" "$work/reference/EXPECTED.TXT" || fail "REPORT differs from the report of the command-line run"
fi
finish_case 0

# The cases below are about POSIX terminals: sessions, TERM and the cursor
# query. The Windows program draws through the console's own calls and asks
# the console where its cursor is; under wine, wine's console stands
# between it and tmux.
if [ -n "${FOLVANE_WINE_CONSOLE:-}" ]; then
  end_test "all cases passed" "$cases cases"
  exit 0
fi

# --- a terminal that is not the controlling one ------------------------------
# setsid gives the program a session of its own, without a controlling
# terminal; the pane's terminal is still its standard input and output.
start_case setsid "setsid -w '$folvane' /M"
if wait_row "$prompt_log"; then
  tm send-keys -t setsid -l 'CALLERS.LOG'
  tm send-keys -t setsid Enter
  if wait_row "$prompt_report"; then
    tm send-keys -t setsid -l 'NOWHERE/OUT.TXT'
    tm send-keys -t setsid Enter
    if wait_row "$pause_text"; then
      sleep 0.5
      [ -e "$dir/done" ] && fail "the key pause did not wait"
      expect_rows "$prompt_log CALLERS.LOG" "$prompt_log CALLERS.LOG" "" \
        "$prompt_report NOWHERE/OUT.TXT"
    fi
  fi
  wait_done key || true
fi
finish_case 76

# --- TERM=dumb and no TERM --------------------------------------------------
# tmux's copy of everything the pane's terminal receives is taken from
# before the program starts (it waits for the file go).
for term in dumb unset; do
  start_case "term-$term" "while [ ! -e go ]; do sleep 0.05; done; $([ $term = dumb ] && echo TERM=dumb || echo env -u TERM) '$folvane' /M"
  tm pipe-pane -t "$case_name" -o "cat >'$dir/out.bin'"
  touch "$dir/go"
  if wait_row "$prompt_log"; then
    tm send-keys -t "$case_name" -l 'NOPE.LOG'
    tm send-keys -t "$case_name" Enter
    if wait_row "$prompt_report"; then
      tm send-keys -t "$case_name" -l 'OUT.TXT'
      tm send-keys -t "$case_name" Enter
      if wait_row "$pause_text"; then
        sleep 0.5
        [ -e "$dir/done" ] && fail "the key pause did not wait"
      fi
    fi
    wait_done key || true
  fi
  finish_case 53
  escapes=$(tr -cd '\033' <"$dir/out.bin" | wc -c)
  [ "$escapes" = 0 ] || fail "$escapes escape bytes reached the terminal"
  lines=$(tr -cd '\n' <"$dir/out.bin" | wc -c)
  crlf=$(grep -ac $'\r$' "$dir/out.bin" || true)
  [ "$lines" -gt 10 ] && [ "$lines" = "$crlf" ] || fail "$lines lines, $crlf with CR LF"
  grep -aqF "$prompt_log NOPE.LOG"$'\r' "$dir/out.bin" || fail "the typed name is not shown after its prompt"
  grep -aqF "$pause_text" "$dir/out.bin" || fail "no key pause"
done

# --- a terminal that answers the cursor query late ---------------------------
# The program's standard output is the case's pane, whose tmux answers the
# cursor query into that pane's input, where nobody reads; its standard
# input is a second pane, "<case>-keys", to which the test sends the keys
# and, late, the answer. After the run that pane's shell reads what the
# terminal still holds for it, for a second, into the file left.
late_answer=$'\e[5;1R'
start_late_case() {
  new_case "$1"
  start_late_panes "$2"
}
start_late_panes() {
  # (A tmux server started here must not hold the FIFO of late-end open.)
  tm new-session -d -s "$case_name" -x 80 -y 25 "sleep 60" 7>&-
  local display
  display=$(tm display-message -p -t "$case_name" '#{pane_tty}')
  tm new-session -d -s "$case_name-keys" -x 80 -y 25 \
    "cd '$dir' && stty -g >stty.before; $1 >'$display'; echo \$? >status; stty -g >stty.after; stty -icanon min 0 time 10; dd bs=64 count=1 of=left 2>/dev/null; touch done; sleep 60" 7>&-
}
keys() { tm send-keys -t "$case_name-keys" "$@"; }
wait_late_done() {
  for _ in $(seq 100); do
    [ -e "$dir/done" ] && return 0
    sleep 0.1
  done
  fail "the run did not end"
  return 1
}
finish_late_case() {
  expect_run_end "$1"
  [ "$(od -An -c "$dir/left" 2>/dev/null | tr -s ' ')" = "$(printf %s "$2" | od -An -c | tr -s ' ')" ] ||
    fail "the shell after the run read '$(od -An -c "$dir/left" | tr -s ' ')', not '$2'"
  tm kill-session -t "$case_name-keys" || true
  tm kill-session -t "$case_name" || true
}

start_late_case late-prompt "'$folvane' /M"
if wait_row "$prompt_log"; then
  keys -l 'CALL'
  wait_row "$prompt_log CALL" || true
  keys -l "${late_answer}ERS.LOG"
  keys Enter
  if wait_row "$prompt_report"; then
    keys -l 'OUT.TXT'
    keys Enter
  fi
  if wait_late_done; then
    expect_rows "$prompt_log CALLERS.LOG" "$prompt_log CALLERS.LOG" "" "$prompt_report OUT.TXT"
    cmp -s "$dir/OUT.TXT" "$work/reference/EXPECTED.TXT" || fail "OUT.TXT differs from the report of the command-line run"
  fi
fi
finish_late_case 0 ''

start_late_case late-pause "'$folvane' /I NOPE.LOG /O OUT.TXT"
if wait_row "$pause_text"; then
  # Past the pause's first moments, which throw typed keys away.
  sleep 0.5
  keys -l "$late_answer"
  sleep 0.5
  [ -e "$dir/done" ] && fail "the late answer ended the key pause"
  keys -l 'x'
  wait_late_done || true
fi
finish_late_case 53 ''

# The log a FIFO held open, so that the answer comes during the run.
new_case late-end
mkfifo "$dir/FEED.LOG"
exec 7<>"$dir/FEED.LOG"
cat "$dir/CALLERS.LOG" >&7
start_late_panes "'$folvane' /I FEED.LOG /O OUT.TXT"
if wait_text 'This callers log starts at'; then
  keys -l "ab${late_answer}cd"
  sleep 0.3
  exec 7>&-
  wait_late_done || true
fi
exec 7>&- || true
finish_late_case 0 'abcd'

# --- standard output that nobody reads ---------------------------------------
# The FIFO is held by the test (descriptor 9), read until the first prompt
# has come, then filled: the echo of the first key typed waits. The break
# ends the run at once, without a key pause (standard output is no
# terminal).
full_fifo() {
  perl -e '
    use Fcntl;
    open(my $fifo, "+<&=", 9) or die "fd 9: $!";
    fcntl($fifo, F_SETFL, O_NONBLOCK) or die;
    my $got = "";
    for (1 .. 1000) {
      my $n = sysread($fifo, my $bytes, 65536);
      $got .= $bytes if $n;
      last if $got =~ /Enter Name of Log File to Read \?/;
      select(undef, undef, undef, 0.01);
    }
    exit 1 unless $got =~ /Enter Name of Log File to Read \?/;
    while (1) { my $n = syswrite($fifo, "\0" x 4096); last unless $n; }
    while (1) { my $n = syswrite($fifo, "\0"); last unless $n; }
  '
}
# Not under wine (FOLVANE_WINE_CONSOLE): its write to a FIFO that nobody
# reads is not cut short there.
ways="ctrl-c int"
[ -z "${FOLVANE_WINE_CONSOLE:-}" ] || ways=""
for way in $ways; do
  new_case "full-$way"
  mkfifo "$dir/OUT.FIFO"
  exec 9<>"$dir/OUT.FIFO"
  start_pane 80 25 "sh -c 'echo \$\$ >pid; exec \"\$0\" /M >OUT.FIFO' '$folvane'" 9<&-
  if full_fifo; then
    tm send-keys -t "$case_name" -l 'ab'
    sleep 0.3
    if [ "$way" = ctrl-c ]; then tm send-keys -t "$case_name" C-c; else signal_program INT; fi
    run_time_limit=3 wait_done || true
  else
    fail "the first prompt never came"
  fi
  exec 9<&-
  finish_case 130
done

end_test "all cases passed" "$cases cases"
