#!/usr/bin/env bash
# The Windows program (folvane.exe under wine) at a console against the same
# run with its output redirected to a file, on one large log: a run at a
# console should take at most FACTOR (1.3) x the redirected time.
#
#   bash bench/wine_console.sh [folvane.exe [make_log]]
#   RUNS=3 bash bench/wine_console.sh build-windows/folvane.exe build-bench/make_log
#
# folvane.exe is build-windows/folvane.exe unless given (cross-build it with
# cmake/mingw-w64.cmake); make_log is built in BUILD (Release) unless given.
# Needs: wine, tmux, cmake and g++ and libbenchmark-dev (for make_log).
#
# Both runs are `wine folvane.exe /I BIG.LOG /O BIG.TXT`, each in a folder
# of its own holding the log, and both started from a tmux pane of COLS x
# ROWS (a tmux server of its own, on its own socket, as tests/lib/tmux.sh
# runs it): (a) redirected, standard output to a file; (b) at a console,
# standard output the pane. The pane's shell takes the wall time with bash's
# EPOCHREALTIME before and after the run and writes it to a file, then
# touches a done file that this script waits for. Both start at a terminal,
# so wine's own start-up there (slower than outside a terminal: about 0.1 s
# here) falls on both sides, and the ratio is what the console costs the
# program. The key pause ("Hit any key to return to system") only comes
# after an error; if it shows, a key is sent and the run counts as failed.
# wine gets a prefix of its own in the temporary folder, with one wineserver
# kept running for all the runs (a wine started while an idle server shuts
# down may hang), no display and WINEDEBUG=-all; the server, its processes
# and the tmux server are ended when the script ends, passed or not.
#
# One warm-up run of each, then RUNS rounds of one timed run of each, the
# two in turn (which one goes first alternates from round to round); the
# ratio is the median of the console-over-redirected ratios within the
# rounds, as in bench/run.sh: on a shared machine the load swings by tens of
# percent within minutes, and so it falls on both sides of a ratio alike.
# The runs are not pinned to a CPU: wine's server and console host are
# processes of their own beside the program. Both runs must write the same
# report bytes. Sizes are MiB (2^20 bytes).
#
# Settings (environment):
#   RUNS=5              timed rounds (after one warm-up)
#   LOG_MB=200          size of the log
#   UPLOADERS=1000      distinct uploaders in the log
#   UPLOAD_SHARE=0.5    share of callers who upload
#   SEED=1              seed of the generated log
#   FACTOR=1.3          the console may take at most this x the redirected time
#   COLS=80 ROWS=25     size of the tmux pane
#   RUN_LIMIT=300       seconds one run may take before the script gives up
#   BUILD=build-bench   build folder for make_log (configured Release)
#   FOLVANE_EXE, MAKE_LOG  the programs, instead of the arguments
#   WINE=wine           the wine to run folvane.exe with
#   BENCH_TMP=/tmp      where the log, the reports and the wine prefix go
#                       (deleted at the end)
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")

RUNS=${RUNS:-5}
LOG_MB=${LOG_MB:-200}
UPLOADERS=${UPLOADERS:-1000}
UPLOAD_SHARE=${UPLOAD_SHARE:-0.5}
SEED=${SEED:-1}
FACTOR=${FACTOR:-1.3}
COLS=${COLS:-80}
ROWS=${ROWS:-25}
RUN_LIMIT=${RUN_LIMIT:-300}
BUILD=${BUILD:-$root/build-bench}
WINE=${WINE:-wine}
FOLVANE_EXE=${1:-${FOLVANE_EXE:-$root/build-windows/folvane.exe}}
MAKE_LOG=${2:-${MAKE_LOG:-}}

say() { echo "bench: $*" >&2; }
die() { say "$*"; exit 1; }

[ "$RUNS" -ge 1 ] || die "RUNS must be at least 1"
command -v "$WINE" >/dev/null || die "no $WINE (packages wine and wine64)"
command -v wineserver >/dev/null || die "no wineserver (packages wine and wine64)"
command -v tmux >/dev/null || die "no tmux (package tmux)"
[ -f "$FOLVANE_EXE" ] || die "no $FOLVANE_EXE: cross-build it first:
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DFOLVANE_TESTS=OFF && cmake --build build-windows -j4 --target folvane"
FOLVANE_EXE=$(realpath "$FOLVANE_EXE")

if [ -z "$MAKE_LOG" ]; then
  say "building make_log (Release) in $BUILD"
  cmake -S "$root" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" -j "$(nproc)" --target make_log >/dev/null
  MAKE_LOG=$BUILD/make_log
fi
[ -x "$MAKE_LOG" ] || die "no make_log at $MAKE_LOG (is libbenchmark-dev installed?)"
MAKE_LOG=$(realpath "$MAKE_LOG")

# The log, two reports and a wine prefix (about 200 MiB of its own).
need_mb=$((LOG_MB + LOG_MB / 4 + 400))
base=${BENCH_TMP:-${TMPDIR:-/tmp}}
free_mb=$(df -Pm "$base" | awk 'NR == 2 { print $4 }')
[ "$free_mb" -gt "$need_mb" ] || die "$base has $free_mb MiB free, the run needs about $need_mb MiB"
# The work folder (in $base), `tm` (tmux on a socket of its own, every call
# with a time limit) and the ending of the tmux server come from the tests'
# tmux set-up; the wineserver is ended after it, then the folder goes.
TMPDIR=$base source "$root/tests/lib/tmux.sh" winbench "$FOLVANE_EXE" "$root"
export LC_ALL=C

# wine: a prefix of its own, quiet, with no display and without offering to
# install Mono or Gecko (as cmake/mingw-w64.cmake runs it).
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
mkdir "$WINEPREFIX"

at_exit 'timeout 30 wineserver -k >/dev/null 2>&1'
at_exit 'timeout 30 wineserver -w >/dev/null 2>&1'
trap 'exit 130' INT TERM

say "starting a wineserver for the prefix $WINEPREFIX"
wineserver -p
# wine makes the prefix at its first start (some seconds); now and then that
# start hangs, so it has a time limit.
timeout -k 10 180 "$WINE" "$FOLVANE_EXE" --version </dev/null >/dev/null 2>&1 ||
  die "wine did not start folvane.exe within 180 s (making the prefix)"

say "generating BIG.LOG ($LOG_MB MiB, $UPLOADERS uploaders)"
cd "$work"
stats=$("$MAKE_LOG" --out BIG.LOG --size "${LOG_MB}M" --uploaders "$UPLOADERS" \
  --upload-share "$UPLOAD_SHARE" --seed "$SEED")
log_bytes=$(sed -n 's/^bytes=//p' <<<"$stats")
log_uploads=$(sed -n 's/^uploads=//p' <<<"$stats")
log_uploaders=$(sed -n 's/^uploaders=//p' <<<"$stats")
# Each run in a folder of its own, with the log as a link: the same file,
# and each its own report.
mkdir redirected console
ln BIG.LOG redirected/BIG.LOG
ln BIG.LOG console/BIG.LOG
cat BIG.LOG >/dev/null


# The pane's command: the time before and after the run, in microseconds,
# and its exit status into the file $1, then the done file $2; then the pane
# waits, so that its screen can be read, until the session is ended.
cat >"$work/console_run.sh" <<'EOF'
#!/usr/bin/env bash
exe=$1 times=$2 done_file=$3 mode=$4
t0=$EPOCHREALTIME
if [ "$mode" = redirected ]; then
  "${WINE:-wine}" "$exe" /I BIG.LOG /O BIG.TXT >console.txt
else
  "${WINE:-wine}" "$exe" /I BIG.LOG /O BIG.TXT
fi
status=$?
t1=$EPOCHREALTIME
echo "${t0/./} ${t1/./} $status" >"$times"
touch "$done_file"
exec sleep 3600
EOF

pause_text='Hit any key to return to system'
redirected_times=() console_times=()

# One run from a fresh session (the pane of COLS x ROWS), in the folder of
# its mode (console or redirected): the wait for its done file, and the
# check of its end; with `timed`, its time (microseconds, taken in the pane)
# is kept.
round_count=0
run_in_pane() {  # mode [timed]
  local mode=$1
  round_count=$((round_count + 1))
  local name="run$round_count" times="$work/$mode/times.$round_count"
  local done_file="$work/$mode/done.$round_count" paused='' i
  tm new-session -d -s "$name" -x "$COLS" -y "$ROWS" -c "$work/$mode" \
    "WINE='$WINE' bash '$work/console_run.sh' '$FOLVANE_EXE' '$times' '$done_file' $mode"
  # A look at the done file 20 times a second; at the screen (for the key
  # pause, which a normal run never shows) once a second.
  for ((i = 1; i <= RUN_LIMIT * 20; i++)); do
    [ -e "$done_file" ] && break
    if ((i % 20 == 0)) && tm capture-pane -p -t "$name" | grep -qxF "$pause_text"; then
      paused=yes
      sleep 0.3
      tm send-keys -t "$name" -l x
    fi
    sleep 0.05
  done
  local shown="$work/$mode/screen.txt"
  tm capture-pane -p -t "$name" | sed 's/ *$//' >"$shown" || true
  tm kill-session -t "$name" >/dev/null 2>&1 || true
  [ "$mode" = console ] || shown="$work/$mode/console.txt"
  [ -e "$done_file" ] || die "the $mode run did not end within $RUN_LIMIT s"
  local t0 t1 status
  read -r t0 t1 status <"$times"
  [ -z "$paused" ] || die "the $mode run waited for a key (status $status):
$(grep -v '^$' "$shown" | tail -n 5)"
  [ "$status" = 0 ] || die "the $mode run failed (status $status):
$(grep -v '^$' "$shown" | tail -n 5)"
  grep -qF "Your Upload Listing is Completed!" "$shown" ||
    die "the $mode run did not show its completion notice:
$(grep -v '^$' "$shown" | tail -n 5)"
  if [ -n "${2:-}" ]; then
    if [ "$mode" = console ]; then console_times+=($((t1 - t0))); else redirected_times+=($((t1 - t0))); fi
  fi
  return 0
}

# The median of numbers, one per line.
median_of_lines() {
  sort -g | awk '{ v[NR] = $1 } END { printf "%.6g", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
median_seconds() { printf '%s\n' "$@" | awk '{ print $1 / 1e6 }' | median_of_lines; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

say "warm-up: one run of each"
run_in_pane redirected
run_in_pane console
say "timing $RUNS rounds: redirected and at a console (${COLS}x${ROWS} tmux pane)"
for ((r = 0; r < RUNS; r++)); do
  if ((r % 2 == 0)); then
    run_in_pane redirected timed
    run_in_pane console timed
  else
    run_in_pane console timed
    run_in_pane redirected timed
  fi
  say "round $((r + 1)): redirected $(calc %.3f "${redirected_times[r]} / 1e6") s, console $(calc %.3f "${console_times[r]} / 1e6") s"
done

if cmp -s redirected/BIG.TXT console/BIG.TXT; then
  same="both runs wrote the same report bytes ($(stat -c %s redirected/BIG.TXT) bytes)"
  same_ok=yes
else
  same="WARNING: the report of the run at the console differs from the redirected one"
  same_ok=''
fi

console_t=$(median_seconds "${console_times[@]}")
redirected_t=$(median_seconds "${redirected_times[@]}")
ratio=$(for ((r = 0; r < RUNS; r++)); do
  calc %.6f "${console_times[r]} / ${redirected_times[r]}"
  echo
done | median_of_lines)
within=$(awk "BEGIN { exit !($ratio <= $FACTOR) }" && echo yes || echo NO)

log_mib=$(calc "%.0f" "$log_bytes / 1048576")
echo
echo "## folvane.exe under wine: at a console against redirected ($log_mib MiB log, $log_uploaders uploaders, $log_uploads uploads)"
echo
echo "| median at a console (tmux ${COLS}x${ROWS}) | median redirected (from the same pane) | median ratio | within $FACTOR x |"
echo "|---|---|---|---|"
printf '| %.3f s | %.3f s | %.2f x | %s |\n' "$console_t" "$redirected_t" "$ratio" "$within"
echo
echo "Median of $RUNS rounds after a warm-up, page cache warm, $("$WINE" --version 2>/dev/null); the ratio is the median of the ratios within a round; $same."
[ -n "$same_ok" ]
