# Shared set-up of the tests that run the program in a private tmux server at
# a fixed size: a work folder, `tm` (tmux on its own socket, every call with
# a time limit), the clean-up on exit, fail() and the failure count, and
# waits for the screen of the session "$case_name". Sourced with the test's
# name:
#   source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux.sh" keyboard_tmux
# KEEP_WORK=1 keeps the work folder for a look afterwards.
test_name=$1
if ! command -v tmux >/dev/null; then
  echo "$test_name: tmux is not installed (Debian package tmux)" >&2
  exit 1
fi

export LC_ALL=C.UTF-8
work=$(mktemp -d)
socket="folvane-$test_name-$$-$RANDOM"
printf 'set -g status off\nset -g history-limit 0\n' >"$work/tmux.conf"

tm() { timeout 10 tmux -u -L "$socket" -f "$work/tmux.conf" "$@"; }
cleanup() {
  timeout 10 tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  if [ -n "${KEEP_WORK:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

failures=0
# Reports a failure of the current case (where there is one) and counts it.
fail() {
  echo "$test_name: ${case_name:+$case_name: }$*" >&2
  failures=$((failures + 1))
}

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
