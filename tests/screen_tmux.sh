#!/usr/bin/env bash
# The console on a real terminal. Runs the screen driver in tmux at 80 x 25
# and compares what tmux shows with the driver's screen model: every row with
# its code page 437 glyphs, the cursor, the scroll region put back and the
# terminal modes as they were. Then once more, ended by SIGTERM before the
# console is restored: the signal handler must put everything back too.
#
#   bash tests/screen_tmux.sh <path-to-folvane> <source-dir>
#
# The driver is built beside the program. Every tmux call has a time limit.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux.sh" screen_tmux "$@"
driver="$(dirname "$folvane")/folvane_screen_driver"
if [ ! -x "$driver" ]; then
  echo "screen_tmux: no driver at $driver" >&2
  exit 1
fi

run_case() {
  local mode=$1
  local dir="$work/$mode"
  mkdir -p "$dir"
  # The pane's shell writes nothing to the screen itself.
  tm new-session -d -s "$mode" -x 80 -y 25 \
    "exec 2>'$dir/stderr'; stty -a >'$dir/stty.before'; '$driver' '$dir/model.txt' $mode; stty -a >'$dir/stty.after'; touch '$dir/done'; sleep 60"
  for _ in $(seq 100); do
    [ -e "$dir/done" ] && break
    sleep 0.1
  done
  if [ ! -e "$dir/done" ]; then
    fail "$mode: the driver did not finish"
    return
  fi
  tm capture-pane -p -t "$mode" | sed 's/ *$//' >"$dir/screen.txt"
  tm display-message -p -t "$mode" \
    '#{pane_width}x#{pane_height} #{cursor_y} #{cursor_x} #{scroll_region_upper} #{scroll_region_lower}' \
    >"$dir/state.txt"
  tm kill-session -t "$mode"

  head -n 25 "$dir/model.txt" >"$dir/model_rows.txt"
  if ! diff -u "$dir/model_rows.txt" "$dir/screen.txt" >"$dir/diff.txt"; then
    fail "$mode: tmux shows other rows than the model:"
    cat "$dir/diff.txt" >&2
  fi
  read -r size cy cx upper lower <"$dir/state.txt"
  read -r _ mrow mcol < <(grep '^cursor ' "$dir/model.txt")
  [ "$size" = "80x25" ] || fail "$mode: pane is $size, not 80x25"
  [ "$((cy + 1)) $((cx + 1))" = "$mrow $mcol" ] ||
    fail "$mode: cursor at row $((cy + 1)) column $((cx + 1)), model has $mrow $mcol"
  [ "$upper $lower" = "0 24" ] || fail "$mode: scroll region left at $upper..$lower"
  if ! cmp -s "$dir/stty.before" "$dir/stty.after"; then
    fail "$mode: terminal modes changed:"
    diff "$dir/stty.before" "$dir/stty.after" >&2 || true
  fi
  # The glyphs themselves, not only agreement with the model.
  for glyph in '☺☻♥♦♣♠◘♫☼►◄↕‼¶§▬↨↑↓→←' '~⌂Çü' 'éâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐' \
    '░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤' 'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙' '·√ⁿ²■' \
    '╔══╗ ☺☻♥ ░▒▓█ café ←up1m' ' 1.234568E+07'; do
    grep -qF "$glyph" "$dir/screen.txt" || fail "$mode: tmux does not show '$glyph'"
  done
  if [ "$failures" = 0 ]; then
    echo "screen_tmux: $mode: tmux shows the model"
  fi
}

# Standard output redirected while standard input is the terminal: the
# bytes go to the file with CR LF line ends and no screen sequence, nothing
# reaches the terminal, and the modes are put back. A closed pipe on standard
# output does not stop the run.
run_redirected() {
  local dir="$work/redirected"
  mkdir -p "$dir"
  tm new-session -d -s redirected -x 80 -y 25 \
    "exec 2>'$dir/stderr'; stty -a >'$dir/stty.before'; '$driver' '$dir/model.txt' show >'$dir/out.bin'; stty -a >'$dir/stty.after';  (sleep 0.3; '$driver' '$dir/model2.txt' show) | true; touch '$dir/done'; sleep 60"
  for _ in $(seq 100); do
    [ -e "$dir/done" ] && break
    sleep 0.1
  done
  if [ ! -e "$dir/done" ]; then
    fail "redirected: the driver did not finish"
    return
  fi
  tm capture-pane -p -t redirected | tr -d ' \n' >"$dir/screen.txt"
  tm kill-session -t redirected
  [ ! -s "$dir/screen.txt" ] || fail "redirected: the terminal shows: $(cat "$dir/screen.txt")"
  grep -q '^no screen$' "$dir/model.txt" || fail "redirected: the driver found a screen"
  grep -q '^no screen$' "$dir/model2.txt" || fail "redirected: the run into a closed pipe stopped early"
  cmp -s "$dir/stty.before" "$dir/stty.after" || fail "redirected: terminal modes changed"
  local lines crlf escapes
  lines=$(tr -cd '\n' <"$dir/out.bin" | wc -c)
  crlf=$(grep -c $'\r$' "$dir/out.bin" || true)
  escapes=$(tr -cd '\033' <"$dir/out.bin" | wc -c)
  [ "$lines" -gt 40 ] && [ "$lines" = "$crlf" ] || fail "redirected: $lines lines, $crlf with CR LF"
  [ "$escapes" = 2 ] || fail "redirected: $escapes escape bytes, the texts hold two"
  grep -q $'^scrolling line 30 \r$' "$dir/out.bin" || fail "redirected: a line is missing"
  if [ "$failures" = 0 ]; then
    echo "screen_tmux: redirected: bytes to the file, nothing on the terminal"
  fi
}

run_case show
run_case signal
run_redirected

end_test "all cases passed"
