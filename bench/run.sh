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
# Sizes are MiB (2^20 bytes) and speeds MiB/s.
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

# measure OUT CMD...: one warm-up run, then RUNS timed runs with standard
# input from /dev/null and standard output to OUT. Sets `median` (seconds)
# and `peak` (KiB, the largest resident size of any run).
measure() {
  local out=$1; shift
  "$@" </dev/null >"$out" 2>/dev/null || die "failed: $*"
  local -a times=()
  local i t0 t1 rss
  peak=0
  for ((i = 0; i < RUNS; i++)); do
    t0=$(micros)
    "$TIME" -f %M -o "$work/.rss" "$@" </dev/null >"$out" 2>/dev/null || die "failed: $*"
    t1=$(micros)
    times+=($((t1 - t0)))
    rss=$(tail -n 1 "$work/.rss")
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '
    { t[NR] = $1 }
    END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.4f", m / 1e6 }')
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

say "timing cat, wc -l, FOLVANE and $AWK on $main"
measure /dev/null cat "$main"; cat_t=$median cat_m=$peak
measure /dev/null wc -l "$main"; wc_t=$median wc_m=$peak
folvane_args "$main"; measure /dev/null "${fv[@]}"; fv_t=$median fv_m=$peak
measure AWK.TXT "$AWK" -f "$here/upload_awk.awk" "$main"; awk_t=$median awk_m=$peak

# The awk script must do the same work: the same report but for the credit line.
report=${main%.LOG}.TXT
if cmp -s <(head -n -1 "$report") <(head -n -1 AWK.TXT); then
  same="the awk output equals FOLVANE's report (but for the credit line)"
else
  same="WARNING: the awk output differs from FOLVANE's report; the comparison is not fair"
fi

row() {  # label seconds peakKiB
  printf '| %s | %.3f s | %s | %s | %s | %s MiB |\n' "$1" "$2" \
    "$(calc "%.0f" "$main_bytes / 1048576 / $2")" "$(calc "%.2f" "$2 / $wc_t")" \
    "$(calc "%.3f" "$2 / $awk_t")" "$(mib "$3 * 1024")"
}
echo
echo "## FOLVANE against the machine's limit and against awk ($main_mib MiB log, ${uploaders_in[$main]} uploaders, ${uploads_in[$main]} uploads)"
echo
echo "| command | median wall time | MiB/s | ratio to wc -l | ratio to awk | peak memory |"
echo "|---|---|---|---|---|---|"
row 'cat LOG >/dev/null' "$cat_t" "$cat_m"
row 'wc -l LOG' "$wc_t" "$wc_m"
row 'folvane /I LOG /O REPORT' "$fv_t" "$fv_m"
row "$(basename "$(readlink -f "$(command -v "$AWK")")") -f upload_awk.awk LOG" "$awk_t" "$awk_m"
echo
echo "Median of $RUNS runs after a warm-up, page cache warm; $same."

# Second table: FOLVANE alone at several sizes and uploader counts.
declare -A t_of=() m_of=()
time_folvane() {
  if [ -z "${t_of[$1]:-}" ]; then
    say "timing FOLVANE on $1"
    folvane_args "$1"
    measure /dev/null "${fv[@]}"
    t_of[$1]=$median m_of[$1]=$peak
  fi
}
t_of[$main]=$fv_t m_of[$main]=$fv_m
for mb in $SCALE_MB; do time_folvane "$(log_name "$mb")"; done
time_folvane MANY.LOG

memory_ok=met
scale_row() {  # label log reference-seconds
  local name=$2 budget
  budget=$((32 * 1048576 + 2 * table_bytes_of[$name]))
  [ "$(verdict "${m_of[$name]} * 1024 <= $budget")" = met ] || memory_ok=MISSED
  printf '| %s | %s MiB | %s | %s | %.3f s | %s | %s | %s MiB | %s MiB |\n' "$1" \
    "$(mib "${bytes_of[$name]}")" "${uploaders_in[$name]}" "${uploads_in[$name]}" \
    "${t_of[$name]}" "$(calc "%.0f" "${bytes_of[$name]} / 1048576 / ${t_of[$name]}")" \
    "$(calc "%.2f" "${t_of[$name]} / $3")" "$(mib "${m_of[$name]} * 1024")" "$(mib "$budget")"
}
echo
echo "## FOLVANE at scale"
echo
echo "| log | size | distinct uploaders | uploads | median wall time | MiB/s | ratio | peak memory | memory budget |"
echo "|---|---|---|---|---|---|---|---|---|"
for mb in $SCALE_MB; do
  scale_row "size $mb MiB" "$(log_name "$mb")" "$fv_t"
done
scale_row "$FEW_UPLOADERS uploaders" "$main" "$fv_t"
scale_row "$MANY_UPLOADERS uploaders" MANY.LOG "$fv_t"
echo
echo "Ratio: to the $main_mib MiB log with $FEW_UPLOADERS uploaders. Memory budget: 32 MiB + 2 x the bytes of the uploader names and file names the table keeps."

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
"${fv[@]}" </dev/null >/dev/null 2>&1
report_times=() run_times=()
for ((i = 0; i < RUNS; i++)); do
  t0=$(micros)
  r=$("${fv[@]}" </dev/null 2>/dev/null | stamp_console)
  t1=$(micros)
  report_times+=("${r:-0}") run_times+=($((t1 - t0)))
done
med() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) / 1e6 }'; }
report_t=$(med "${report_times[@]}")
report_run_t=$(med "${run_times[@]}")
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
printf '| FOLVANE <= 4 x wc -l | %s x | %s |\n' "$(calc "%.2f" "$fv_t / $wc_t")" \
  "$(verdict "$fv_t <= 4 * $wc_t")"
printf '| FOLVANE >= 10 x faster than awk | %s x | %s |\n' "$(calc "%.1f" "$awk_t / $fv_t")" \
  "$(verdict "$awk_t >= 10 * $fv_t")"
printf '| %s MiB <= %s x the %s MiB time | %s x | %s |\n' "$(mib "${bytes_of[$big]}")" \
  "$big_factor" "$main_mib" "$(calc "%.2f" "${t_of[$big]} / $fv_t")" \
  "$(verdict "${t_of[$big]} <= $big_factor * $fv_t")"
printf '| %s uploaders <= 1.3 x %s uploaders | %s x | %s |\n' "$MANY_UPLOADERS" "$FEW_UPLOADERS" \
  "$(calc "%.2f" "${t_of[MANY.LOG]} / $fv_t")" "$(verdict "${t_of[MANY.LOG]} <= 1.3 * $fv_t")"
printf '| peak memory <= 32 MiB + 2 x table bytes, every log | see the scale table | %s |\n' \
  "$memory_ok"
printf '| report writing <= 1/10 of the run, %s uploads | %s %% | %s |\n' \
  "${uploads_in[REPORT.LOG]}" "$(calc "%.1f" "100 * $report_t / $report_run_t")" \
  "$(verdict "$report_t > 0 && $report_t <= $report_run_t / 10")"
