#!/usr/bin/env bash
# Speed and scale of FOLVANE, measured side by side in one run on the same
# files: against the machine's limit for touching every byte (cat, wc -l) and
# against the awk script a board operator would write (upload_awk.awk).
#
#   bash bench/run.sh            # full run: 256 MiB, 64 MiB..1 GiB, 1,000 vs 300,000 uploaders
#   QUICK=1 bash bench/run.sh    # the same tables on 16 MiB logs, in seconds
#
# Needs: cmake, g++, libbenchmark-dev (builds make_log), GNU time (package
# "time", /usr/bin/time) for the peak memory, and the default awk. Every time
# is the median of RUNS runs after one warm-up run, with the page cache warm.
# The commands that a table compares run in rounds, one run of each in turn,
# and a ratio is the median of the ratios within the rounds: on a shared
# machine the load swings by tens of percent within minutes, and so it falls
# on both sides of a ratio alike. Sizes are MiB (2^20 bytes) and speeds MiB/s.
#
# Settings (environment):
#   RUNS=5              timed runs per command (after one warm-up)
#   MAIN_MB=256         size of the log of the first table
#   SCALE_MB="64 256 1024"  sizes of the second table
#   FEW_UPLOADERS=1000 MANY_UPLOADERS=300000  distinct uploaders compared at MAIN_MB
#   UPLOAD_SHARE=0.5    share of callers who upload
#   REPORT_UPLOADS=1000000  uploads in the log on which report writing is timed
#   SEED=1              seed of the generated logs
#   BUILD=build-bench   build folder (configured Release and built unless FOLVANE is set)
#   FOLVANE, MAKE_LOG   binaries to use instead of building them
#   AWK=awk             awk to compare with
#   BENCH_TMP=/tmp      where the temporary logs go (deleted at the end)
#   BENCH_CPU=last      the CPU every timed command runs on (taskset): "last",
#                       the last one this script may use; a number; or "any",
#                       wherever the system puts each run. On a host whose
#                       CPUs run at different speeds, the two sides of a
#                       ratio then run on the same one.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")

if [ -n "${QUICK:-}" ]; then
  : "${MAIN_MB:=16}" "${SCALE_MB:=4 16 64}" "${MANY_UPLOADERS:=20000}" "${REPORT_UPLOADS:=100000}"
fi
RUNS=${RUNS:-5}
MAIN_MB=${MAIN_MB:-256}
SCALE_MB=${SCALE_MB:-64 256 1024}
FEW_UPLOADERS=${FEW_UPLOADERS:-1000}
MANY_UPLOADERS=${MANY_UPLOADERS:-300000}
UPLOAD_SHARE=${UPLOAD_SHARE:-0.5}
REPORT_UPLOADS=${REPORT_UPLOADS:-1000000}
SEED=${SEED:-1}
BUILD=${BUILD:-$root/build-bench}
AWK=${AWK:-awk}
TIME=/usr/bin/time

say() { echo "bench: $*" >&2; }
die() { say "$*"; exit 1; }

[ -x "$TIME" ] || die "$TIME not found: install the package 'time' (apt-get install time)"
command -v "$AWK" >/dev/null || die "no $AWK"
[ "$RUNS" -ge 1 ] || die "RUNS must be at least 1"

# The command prefix that pins a timed run to its CPU (none for "any").
BENCH_CPU=${BENCH_CPU:-last}
pin=()
if [ "$BENCH_CPU" != any ]; then
  command -v taskset >/dev/null || die "taskset not found (package util-linux); or set BENCH_CPU=any"
  # The affinity list ends with its highest CPU: "0-14" or "0,2,5-7".
  [ "$BENCH_CPU" = last ] && BENCH_CPU=$(taskset -pc $$ | sed 's/.*[:,-] *//')
  pin=(taskset -c "$BENCH_CPU")
fi

if [ -z "${FOLVANE:-}" ] || [ -z "${MAKE_LOG:-}" ]; then
  say "building FOLVANE and make_log (Release) in $BUILD"
  cmake -S "$root" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" -j "$(nproc)" --target folvane make_log >/dev/null
fi
FOLVANE=$(realpath "${FOLVANE:-$BUILD/folvane}")
MAKE_LOG=$(realpath "${MAKE_LOG:-$BUILD/make_log}")
[ -x "$MAKE_LOG" ] || die "no make_log at $MAKE_LOG (is libbenchmark-dev installed?)"

# The logs: the main one, the scale series, the many-uploaders one and the one
# for the report; the main size is shared with the scale series.
declare -A mib_of=() uploaders_of=() share_of=() uploads_of=()
add_log() {  # name MiB uploaders share [uploads]
  mib_of[$1]=$2 uploaders_of[$1]=$3 share_of[$1]=$4 uploads_of[$1]=${5:-0}
}
log_name() { echo "S$1.LOG"; }  # 8.3 names: FOLVANE takes DOS names
add_log "$(log_name "$MAIN_MB")" "$MAIN_MB" "$FEW_UPLOADERS" "$UPLOAD_SHARE"
for mb in $SCALE_MB; do add_log "$(log_name "$mb")" "$mb" "$FEW_UPLOADERS" "$UPLOAD_SHARE"; done
add_log MANY.LOG "$MAIN_MB" "$MANY_UPLOADERS" "$UPLOAD_SHARE"
# Every caller uploads: the log with the most report per byte of log.
add_log REPORT.LOG 4096 "$FEW_UPLOADERS" 1 "$REPORT_UPLOADS"

need_mb=0
for name in "${!mib_of[@]}"; do
  [ "$name" = REPORT.LOG ] && need_mb=$((need_mb + REPORT_UPLOADS / 2000)) || need_mb=$((need_mb + mib_of[$name]))
done
need_mb=$((need_mb + need_mb / 4 + 64))  # reports and the awk output
base=${BENCH_TMP:-${TMPDIR:-/tmp}}
free_mb=$(df -Pm "$base" | awk 'NR == 2 { print $4 }')
[ "$free_mb" -gt "$need_mb" ] || die "$base has $free_mb MiB free, the logs need about $need_mb MiB"
work=$(mktemp -d "$base/folvane-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

declare -A bytes_of=() table_bytes_of=() uploads_in=() uploaders_in=()
for name in "${!mib_of[@]}"; do
  say "generating $name (${mib_of[$name]} MiB, ${uploaders_of[$name]} uploaders)"
  args=(--out "$name" --size "${mib_of[$name]}M" --uploaders "${uploaders_of[$name]}"
        --upload-share "${share_of[$name]}" --seed "$SEED")
  [ "${uploads_of[$name]}" -gt 0 ] && args+=(--uploads "${uploads_of[$name]}")
  stats=$("$MAKE_LOG" "${args[@]}")
  bytes_of[$name]=$(sed -n 's/^bytes=//p' <<<"$stats")
  table_bytes_of[$name]=$(sed -n 's/^table_bytes=//p' <<<"$stats")
  uploads_in[$name]=$(sed -n 's/^uploads=//p' <<<"$stats")
  uploaders_in[$name]=$(sed -n 's/^uploaders=//p' <<<"$stats")
done

micros() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# The commands of a comparison, each under a key (a shell name): its words
# in the array cmd_KEY, its standard output going to out_of[KEY].
declare -A out_of=() times_of=() peak_of=() median_of=()
define_command() {  # KEY OUT CMD...
  local key=$1 out=$2
  shift 2
  declare -g -a "cmd_$key"
  local -n words="cmd_$key"
  words=("$@")
  out_of[$key]=$out times_of[$key]='' peak_of[$key]=0
}

# One run of KEY's command with standard input from /dev/null; with `timed`,
# its time (microseconds) is added to times_of[KEY] and its resident size
# to peak_of[KEY] (KiB, the largest of the runs).
run_command() {  # KEY [timed]
  local -n words="cmd_$1"
  if [ -z "${2:-}" ]; then
    "${pin[@]}" "${words[@]}" </dev/null >"${out_of[$1]}" 2>/dev/null || die "failed: ${words[*]}"
    return
  fi
  local t0 t1 rss
  t0=$(micros)
  "${pin[@]}" "$TIME" -f %M -o "$work/.rss" "${words[@]}" </dev/null >"${out_of[$1]}" 2>/dev/null ||
    die "failed: ${words[*]}"
  t1=$(micros)
  times_of[$1]+="$((t1 - t0)) "
  rss=$(tail -n 1 "$work/.rss")
  [ "$rss" -gt "${peak_of[$1]}" ] && peak_of[$1]=$rss
  return 0
}

# The median of numbers, one per line.
median_of_lines() {
  sort -g | awk '{ v[NR] = $1 } END { printf "%.6g", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The median of times in microseconds, in seconds.
median_seconds() { printf '%s\n' "$@" | awk '{ print $1 / 1e6 }' | median_of_lines; }

# measure KEY...: a warm-up run of each, then RUNS rounds of one timed run of
# each in turn. Sets median_of[KEY] (seconds).
measure() {
  local key i
  for key in "$@"; do run_command "$key"; done
  for ((i = 0; i < RUNS; i++)); do
    for key in "$@"; do run_command "$key" timed; done
  done
  for key in "$@"; do
    # Unquoted: the times, one word each.
    median_of[$key]=$(median_seconds ${times_of[$key]})
  done
}

# ratio KEY1 KEY2: the median over the rounds of KEY1's time over KEY2's.
ratio() {
  paste -d ' ' <(tr ' ' '\n' <<<"${times_of[$1]}") <(tr ' ' '\n' <<<"${times_of[$2]}") |
    awk 'NF == 2 { print $1 / $2 }' | median_of_lines
}

calc() { awk "BEGIN { printf \"$1\", $2 }"; }
mib() { calc "%.1f" "$1 / 1048576"; }
verdict() { awk "BEGIN { exit !($1) }" && echo met || echo MISSED; }

# The FOLVANE command line for a log: the report gets the log's name with .TXT.
folvane_args() { fv=("$FOLVANE" /I "$1" /O "${1%.LOG}.TXT"); }

# Warm the page cache.
for name in "${!mib_of[@]}"; do cat "$name" >/dev/null; done

main=$(log_name "$MAIN_MB")
main_bytes=${bytes_of[$main]}
main_mib=$(calc "%.0f" "$main_bytes / 1048576")

say "timing cat, wc -l, FOLVANE and $AWK on $main, in rounds"
define_command cat /dev/null cat "$main"
define_command wc /dev/null wc -l "$main"
folvane_args "$main"
define_command folvane /dev/null "${fv[@]}"
define_command awk AWK.TXT "$AWK" -f "$here/upload_awk.awk" "$main"
measure cat wc folvane awk

# The awk script must do the same work: the same report but for the credit line.
report=${main%.LOG}.TXT
if cmp -s <(head -n -1 "$report") <(head -n -1 AWK.TXT); then
  same="the awk output equals FOLVANE's report (but for the credit line)"
else
  same="WARNING: the awk output differs from FOLVANE's report; the comparison is not fair"
fi

row() {  # label key
  local t=${median_of[$2]}
  printf '| %s | %.3f s | %s | %.2f | %.3f | %s MiB |\n' "$1" "$t" \
    "$(calc "%.0f" "$main_bytes / 1048576 / $t")" "$(ratio "$2" wc)" "$(ratio "$2" awk)" \
    "$(mib "${peak_of[$2]} * 1024")"
}
echo
echo "## FOLVANE against the machine's limit and against awk ($main_mib MiB log, ${uploaders_in[$main]} uploaders, ${uploads_in[$main]} uploads)"
echo
echo "| command | median wall time | MiB/s | ratio to wc -l | ratio to awk | peak memory |"
echo "|---|---|---|---|---|---|"
row 'cat LOG >/dev/null' cat
row 'wc -l LOG' wc
row 'folvane /I LOG /O REPORT' folvane
row "$(basename "$(readlink -f "$(command -v "$AWK")")") -f upload_awk.awk LOG" awk
echo
where="every timed run on CPU $BENCH_CPU"
[ ${#pin[@]} -eq 0 ] && where="each run wherever the system put it"
echo "Median of $RUNS rounds after a warm-up, page cache warm, $where; the ratios are medians of the ratios within a round; $same."

# Second table: FOLVANE alone at several sizes and uploader counts, in
# rounds of its own; the ratios are to the main log within each round.
scale_key() { echo "scale_${1%.LOG}"; }
scale_keys=()
for name in "$main" $(for mb in $SCALE_MB; do log_name "$mb"; done) MANY.LOG; do
  key=$(scale_key "$name")
  [ -n "${out_of[$key]:-}" ] && continue
  folvane_args "$name"
  define_command "$key" /dev/null "${fv[@]}"
  scale_keys+=("$key")
done
say "timing FOLVANE on ${#scale_keys[@]} logs, in rounds"
measure "${scale_keys[@]}"
main_key=$(scale_key "$main")

memory_ok=met
scale_row() {  # label log
  local name=$2 key budget t peak
  key=$(scale_key "$name")
  t=${median_of[$key]} peak=${peak_of[$key]}
  budget=$((32 * 1048576 + 2 * table_bytes_of[$name]))
  [ "$(verdict "$peak * 1024 <= $budget")" = met ] || memory_ok=MISSED
  printf '| %s | %s MiB | %s | %s | %.3f s | %s | %.2f | %s MiB | %s MiB |\n' "$1" \
    "$(mib "${bytes_of[$name]}")" "${uploaders_in[$name]}" "${uploads_in[$name]}" \
    "$t" "$(calc "%.0f" "${bytes_of[$name]} / 1048576 / $t")" \
    "$(ratio "$key" "$main_key")" "$(mib "$peak * 1024")" "$(mib "$budget")"
}
echo
echo "## FOLVANE at scale"
echo
echo "| log | size | distinct uploaders | uploads | median wall time | MiB/s | ratio | peak memory | memory budget |"
echo "|---|---|---|---|---|---|---|---|---|"
for mb in $SCALE_MB; do
  scale_row "size $mb MiB" "$(log_name "$mb")"
done
scale_row "$FEW_UPLOADERS uploaders" "$main"
scale_row "$MANY_UPLOADERS uploaders" MANY.LOG
echo
echo "Ratio: to the $main_mib MiB log with $FEW_UPLOADERS uploaders, the median of the ratios within a round. Memory budget: 32 MiB + 2 x the bytes of the uploader names and file names the table keeps."

# Report writing: the console shows "Writing <report>" before the report and
# the completion notice after it; their arrival times bracket the writing.
say "timing the report on REPORT.LOG (${uploads_in[REPORT.LOG]} uploads)"
stamp_console() {
  local line start='' end=''
  while IFS= read -r line; do
    case $line in
      *"Writing "*) start=$(micros) ;;
      *"Your Upload Listing is Completed!"*) end=$(micros) ;;
    esac
  done
  [ -n "$start" ] && [ -n "$end" ] && echo $((end - start))
}
folvane_args REPORT.LOG
"${pin[@]}" "${fv[@]}" </dev/null >/dev/null 2>&1
report_times=() run_times=()
for ((i = 0; i < RUNS; i++)); do
  t0=$(micros)
  r=$("${pin[@]}" "${fv[@]}" </dev/null 2>/dev/null | stamp_console)
  t1=$(micros)
  report_times+=("${r:-0}") run_times+=($((t1 - t0)))
done
report_t=$(median_seconds "${report_times[@]}")
report_run_t=$(median_seconds "${run_times[@]}")
echo
echo "## Report writing"
echo
echo "| log | uploads | median run | median report writing | share of the run |"
echo "|---|---|---|---|---|"
printf '| %s MiB, every caller uploads | %s | %.3f s | %.3f s | %s %% |\n' \
  "$(mib "${bytes_of[REPORT.LOG]}")" "${uploads_in[REPORT.LOG]}" "$report_run_t" "$report_t" \
  "$(calc "%.1f" "100 * $report_t / $report_run_t")"
echo
echo "Report writing: from the console's \"Writing\" line to its completion notice."

# The targets.
big=$(log_name "$(echo "$SCALE_MB" | tr ' ' '\n' | sort -n | tail -n 1)")
big_factor=$(calc "%.2f" "${bytes_of[$big]} / $main_bytes * 1.1")
echo
echo "## Targets"
echo
echo "| target | measured | verdict |"
echo "|---|---|---|"
wc_ratio=$(ratio folvane wc) awk_ratio=$(ratio awk folvane)
big_ratio=$(ratio "$(scale_key "$big")" "$main_key")
many_ratio=$(ratio "$(scale_key MANY.LOG)" "$main_key")
printf '| FOLVANE <= 4 x wc -l | %.2f x | %s |\n' "$wc_ratio" "$(verdict "$wc_ratio <= 4")"
printf '| FOLVANE >= 10 x faster than awk | %.1f x | %s |\n' "$awk_ratio" \
  "$(verdict "$awk_ratio >= 10")"
printf '| %s MiB <= %s x the %s MiB time | %s x | %s |\n' "$(mib "${bytes_of[$big]}")" \
  "$big_factor" "$main_mib" "$(calc "%.2f" "$big_ratio")" \
  "$(verdict "$big_ratio <= $big_factor")"
printf '| %s uploaders <= 1.3 x %s uploaders | %s x | %s |\n' "$MANY_UPLOADERS" "$FEW_UPLOADERS" \
  "$(calc "%.2f" "$many_ratio")" "$(verdict "$many_ratio <= 1.3")"
printf '| peak memory <= 32 MiB + 2 x table bytes, every log | see the scale table | %s |\n' \
  "$memory_ok"
printf '| report writing <= 1/10 of the run, %s uploads | %s %% | %s |\n' \
  "${uploads_in[REPORT.LOG]}" "$(calc "%.1f" "100 * $report_t / $report_run_t")" \
  "$(verdict "$report_t > 0 && $report_t <= $report_run_t / 10")"
