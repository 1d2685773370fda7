# Shared set-up of the tests that run the program in a private tmux server at
# a fixed size: what tests/lib/setup.sh gives every test, `tm` (tmux on its
# own socket, every call with a time limit, the server ended on exit), waits
# for the screen of the session "$case_name", and the steps of a case: its
# folder with the sample log, its pane, the wait for its end and the checks
# after it. Sourced with the test's name and the test's own arguments:
#   source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux.sh" keyboard_tmux "$@"
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh" "$@"
if ! command -v tmux >/dev/null; then
  echo "$test_name: tmux is not installed (Debian package tmux)" >&2
  exit 1
fi

export LC_ALL=C.UTF-8
socket="folvane-$test_name-$$-$RANDOM"
printf 'set -g status off\nset -g history-limit 0\n' >"$work/tmux.conf"

tm() { timeout 10 tmux -u -L "$socket" -f "$work/tmux.conf" "$@"; }
at_exit 'timeout 10 tmux -L "$socket" kill-server >/dev/null 2>&1'

screen() { tm capture-pane -p -t "$case_name" | sed 's/ *$//'; }

# Waits up to 10 s until a screen row is exactly $1.
wait_row() { wait_screen -qxF "$1"; }

# Waits up to 10 s until a screen row holds $1.
wait_text() { wait_screen -qF "$1"; }

# $1: how grep matches a row; $2: the text.
wait_screen() {
  for _ in $(seq 100); do
    screen | grep "$1" -- "$2" && return 0
    sleep 0.1
  done
  fail "no row '$2' on the screen:"
  screen | sed 's/^/    |/' >&2
  return 1
}

# --- the steps of a case ------------------------------------------------------
cases=0
pause_text='Hit any key to return to system'

# A folder of its own for the case $1, "$dir" in the work folder, holding
# the sample log as CALLERS.LOG; counts the case.
new_case() {
  case_name=$1
  cases=$((cases + 1))
  dir="$work/$case_name"
  mkdir -p "$dir"
  cp "$source_dir/examples/CALLERS.LOG" "$dir/CALLERS.LOG"
}

# Starts the session of the case in a pane of $1 x $2 whose shell, in the
# case's folder, runs the command line $3 between two records of the
# terminal's modes (stty.before, stty.after), then writes its exit status
# (status) and touches done, and writes nothing on the screen itself.
start_pane() {
  tm new-session -d -s "$case_name" -x "$1" -y "$2" \
    "cd '$dir' && stty -g >stty.before; $3; echo \$? >status; stty -g >stty.after; touch done; sleep 60"
}

# Waits up to run_time_limit seconds (10 unless the test sets it) for the
# run to end; with "key", answers the key pause whenever it shows (a key
# typed during the pause's first moments is thrown away, so it is sent
# again).
run_time_limit=10
wait_done() {
  for _ in $(seq $((run_time_limit * 10))); do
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

# Sends signal $1 (a name or a number) to the program from outside, after
# signal_delay seconds (none unless the test sets it). The pane's command
# writes the program's pid to "$dir/pid".
signal_delay=0
signal_program() {
  local pid
  pid=$(cat "$dir/pid" 2>/dev/null || true)
  if [ -z "$pid" ]; then
    fail "no pid recorded"
    return 1
  fi
  sleep "$signal_delay"
  kill -s "$1" "$pid" 2>/dev/null || fail "kill -s $1 $pid failed"
}

# The report of the sample log from the command line, for comparison:
# "$work/reference/EXPECTED.TXT".
make_reference_report() {
  mkdir -p "$work/reference"
  (cd "$work/reference" && cp "$source_dir/examples/CALLERS.LOG" . &&
    "$folvane" /I CALLERS.LOG /O EXPECTED.TXT </dev/null >/dev/null)
}

# The checks after every run: the exit status is $1 and the terminal's
# modes are as before; the screen is kept in "$dir/screen.txt".
expect_run_end() {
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
}

# The scroll region and the cursor are back (a pane of $1 rows, 25 unless
# given), and the sample log is untouched.
expect_screen_and_log_restored() {
  local rows=${1:-25}
  local region
  region=$(tm display-message -p -t "$case_name" \
    '#{scroll_region_upper} #{scroll_region_lower} #{cursor_flag}' || echo unknown)
  [ "$region" = "0 $((rows - 1)) 1" ] ||
    fail "scroll region and cursor left as '$region', not '0 $((rows - 1)) 1'"
  cmp -s "$dir/CALLERS.LOG" "$source_dir/examples/CALLERS.LOG" || fail "the log was changed"
}
