#!/usr/bin/env bash
# Speed and scale of FOLVANE, measured side by side in one run on the same
# files: against the machine's limit for touching every byte (cat, wc -l,
# and the floor of the scan itself: the log read in the program's blocks,
# and read and marked by the block scan, bench/scan_floor.cc), against the
# awk script a board operator would write (upload_awk.awk), and in
# instructions (callgrind) on the first 32 MiB or million lines of three logs.
#
#   bash bench/run.sh            # full run: 256 MiB, 64 MiB..1 GiB, 1,000 vs 300,000 uploaders
#   QUICK=1 bash bench/run.sh    # the same tables on 16 MiB logs, in seconds
#
# Needs: cmake, g++, libbenchmark-dev (builds make_log and scan_floor), GNU
# time (package "time", /usr/bin/time) for the peak memory, the default awk,
# and valgrind for the instruction counts (skipped without it). Every time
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
#   FOLVANE, MAKE_LOG, SCAN_FLOOR  binaries to use instead of building them
#   BEFORE=             another build of folvane (an earlier version, say):
#                       its instruction counts are given beside FOLVANE's
#   CALLGRIND=1         0: no instruction counts
#   AWK=awk             awk to compare with
#   BENCH_TMP=/dev/shm  where the temporary logs go (deleted at the end): a
#                       memory-backed folder, so that no run waits for a disk;
#                       $TMPDIR or /tmp where there is no /dev/shm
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

if [ -z "${FOLVANE:-}" ] || [ -z "${MAKE_LOG:-}" ] || [ -z "${SCAN_FLOOR:-}" ]; then
  say "building FOLVANE, make_log and scan_floor (Release) in $BUILD"
  cmake -S "$root" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" -j "${JOBS:-4}" --target folvane make_log scan_floor >/dev/null
fi
FOLVANE=$(realpath "${FOLVANE:-$BUILD/folvane}")
MAKE_LOG=$(realpath "${MAKE_LOG:-$BUILD/make_log}")
SCAN_FLOOR=$(realpath "${SCAN_FLOOR:-$BUILD/scan_floor}")
[ -x "$MAKE_LOG" ] || die "no make_log at $MAKE_LOG (is libbenchmark-dev installed?)"
[ -x "$SCAN_FLOOR" ] || die "no scan_floor at $SCAN_FLOOR"
BEFORE=${BEFORE:+$(realpath "$BEFORE")}
CALLGRIND=${CALLGRIND:-1}
if [ "$CALLGRIND" != 0 ] && ! command -v valgrind >/dev/null; then
  say "no valgrind: no instruction counts (apt-get install valgrind)"
  CALLGRIND=0
fi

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
if [ -z "${BENCH_TMP:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then BENCH_TMP=/dev/shm; fi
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

say "timing cat, wc -l, the floor, FOLVANE and $AWK on $main, in rounds"
define_command cat /dev/null cat "$main"
define_command wc /dev/null wc -l "$main"
define_command floor_read /dev/null "$SCAN_FLOOR" read "$main"
define_command floor_scan /dev/null "$SCAN_FLOOR" scan "$main"
folvane_args "$main"
define_command folvane /dev/null "${fv[@]}"
define_command awk AWK.TXT "$AWK" -f "$here/upload_awk.awk" "$main"
main_keys=(cat wc floor_read floor_scan folvane awk)
if [ -n "$BEFORE" ]; then
  define_command before /dev/null "$BEFORE" /I "$main" /O BEFORE.TXT
  main_keys+=(before)
fi
measure "${main_keys[@]}"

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
row 'floor: LOG read in 64 KiB blocks' floor_read
row 'floor: read, and every byte marked by the block scan' floor_scan
row 'folvane /I LOG /O REPORT' folvane
[ -n "$BEFORE" ] && row 'the same, by BEFORE' before
row "$(basename "$(readlink -f "$(command -v "$AWK")")") -f upload_awk.awk LOG" awk
echo
where="every timed run on CPU $BENCH_CPU (taskset -c $BENCH_CPU)"
[ ${#pin[@]} -eq 0 ] && where="each run wherever the system put it"
echo "Median of $RUNS rounds after a warm-up, logs in $base, page cache warm, $where; the ratios are medians of the ratios within a round; $same."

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
big=$(log_name "$(echo "$SCALE_MB" | tr ' ' '\n' | sort -n | tail -n 1)")
define_command wc_big /dev/null wc -l "$big"
say "timing FOLVANE on ${#scale_keys[@]} logs and wc -l on $big, in rounds"
measure "${scale_keys[@]}" wc_big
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

# Instruction counts: callgrind's of whole runs on the first 32 MiB of the
# main log and the first million lines of the many-uploaders and the
# report logs. The scan is scanLog less the table's inserts; the table is
# addUpload and placeHeld; the report is writeReport.
count_rows=()
count_ratios=()
if [ "$CALLGRIND" != 0 ]; then
  head -c 32M "$main" >FEW32.LOG
  head -n 1000000 MANY.LOG >MANY1M.LOG
  head -n 1000000 REPORT.LOG >REP1M.LOG
  inclusive() {  # annotation function: its inclusive count, 0 when absent
    awk -v f="$2" 'index($0, f) { gsub(",", "", $1); print $1; exit }' "$1" | grep . || echo 0
  }
  count_log() {  # binary log: "total scan table report"
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$1" /I "$2" /O CG.TXT \
      </dev/null >/dev/null 2>"$work/cg.err" || die "callgrind failed on $2"
    callgrind_annotate --inclusive=yes "$work/cg.out" >"$work/cg.txt" 2>/dev/null
    local total scan add held report
    total=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/cg.err")
    scan=$(inclusive "$work/cg.txt" "folvane::scanLog(")
    add=$(inclusive "$work/cg.txt" "UploaderTable::addUpload(")
    held=$(inclusive "$work/cg.txt" "UploaderTable::placeHeld(")
    report=$(inclusive "$work/cg.txt" "folvane::writeReport(")
    echo "$total $((scan - add)) $((add + held)) $report"
  }
  for log in FEW32 MANY1M REP1M; do
    say "counting instructions on $log.LOG"
    read -r total scan table report <<<"$(count_log "$FOLVANE" "$log.LOG")"
    log_bytes=$(stat -c %s "$log.LOG")
    row=$(printf '| %s (%s MiB) | %s | %.2f | %s | %s | %s |' "$log" "$(mib "$log_bytes")" \
      "$total" "$(calc "%.2f" "$total / $log_bytes")" "$scan" "$table" "$report")
    if [ -n "$BEFORE" ]; then
      read -r b_total b_scan _ _ <<<"$(count_log "$BEFORE" "$log.LOG")"
      ratio_now=$(calc "%.3f" "$total / $b_total")
      row+=$(printf ' %s | %s x | %s | %s x |' "$b_total" "$ratio_now" "$b_scan" \
        "$(calc "%.3f" "$scan / $b_scan")")
      count_ratios+=("$ratio_now")
    fi
    count_rows+=("$row")
  done
  echo
  echo "## Instructions of whole runs (callgrind)"
  echo
  if [ -n "$BEFORE" ]; then
    echo "| log | instructions | a byte | scan | table | report | before | ratio | scan before | scan ratio |"
    echo "|---|---|---|---|---|---|---|---|---|---|"
  else
    echo "| log | instructions | a byte | scan | table | report |"
    echo "|---|---|---|---|---|---|"
  fi
  printf '%s\n' "${count_rows[@]}"
  echo
  echo "FEW32: the first 32 MiB of $main; MANY1M and REP1M: the first million lines of MANY.LOG and REPORT.LOG. Scan: scanLog less the table's addUpload; table: addUpload and placeHeld; report: writeReport (inclusive counts)."
  [ -n "$BEFORE" ] && echo "Before: $BEFORE."
fi

# The targets.
echo
echo "## Targets"
echo
echo "| target | measured | verdict |"
echo "|---|---|---|"
wc_ratio=$(ratio folvane wc) awk_ratio=$(ratio awk folvane)
big_wc_ratio=$(ratio "$(scale_key "$big")" wc_big)
many_ratio=$(ratio "$(scale_key MANY.LOG)" "$main_key")
printf '| FOLVANE <= 2.0 x wc -l, %s MiB | %.2f x (floor: read %.2f x, scan %.2f x) | %s |\n' \
  "$main_mib" "$wc_ratio" "$(ratio floor_read wc)" "$(ratio floor_scan wc)" \
  "$(verdict "$wc_ratio <= 2.0")"
printf '| FOLVANE <= 2.2 x wc -l, %s MiB | %.2f x | %s |\n' "$(mib "${bytes_of[$big]}")" \
  "$big_wc_ratio" "$(verdict "$big_wc_ratio <= 2.2")"
if [ -n "$BEFORE" ]; then
  printf '| (FOLVANE against BEFORE, %s MiB) | %.3f x the time | |\n' "$main_mib" \
    "$(ratio folvane before)"
fi
printf '| FOLVANE >= 10 x faster than awk | %.1f x | %s |\n' "$awk_ratio" \
  "$(verdict "$awk_ratio >= 10")"
printf '| %s uploaders <= 1.2 x %s uploaders | %s x | %s |\n' "$MANY_UPLOADERS" "$FEW_UPLOADERS" \
  "$(calc "%.2f" "$many_ratio")" "$(verdict "$many_ratio <= 1.2")"
for r in "${count_ratios[@]}"; do
  printf '| instructions <= 0.55 x before, each callgrind log | %s x | %s |\n' "$r" \
    "$(verdict "$r <= 0.55")"
done
printf '| peak memory <= 32 MiB + 2 x table bytes, every log | see the scale table | %s |\n' \
  "$memory_ok"
printf '| report writing <= 1/10 of the run, %s uploads | %s %% | %s |\n' \
  "${uploads_in[REPORT.LOG]}" "$(calc "%.1f" "100 * $report_t / $report_run_t")" \
  "$(verdict "$report_t > 0 && $report_t <= $report_run_t / 10")"
