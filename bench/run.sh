#!/usr/bin/env bash
# Times the sample host against ffmpeg's stream copy on the streams of bench/make-stream.sh:
# plain output and the movie box in front (--moov-first against -movflags +faststart).
# Medians of 3 runs of wall time, CPU time (user + system) and peak RSS, with the ratios
# host / ffmpeg. Exits non-zero when a target is missed: wall and CPU ratios at most 1.0,
# peak RSS under 32 MB and less than 1 MB higher for 120 s than for 60 s.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
bench=${BENCH_DIR:-build/bench}
host="$build/mp4mux"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -x "$host" ] || { echo "build the sample host first ($host)" >&2; exit 2; }
for s in 60 120; do
  [ -s "$bench/stream_${s}s.264" ] || { echo "run bench/make-stream.sh first" >&2; exit 2; }
done

# Median of three runs of a command: "wall cpu rss_kb".
measure() {
  local samples=()
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
      cat "$work/err" >&2
      return 1
    }
    samples+=("$(awk '{printf "%.3f %.3f %d\n", $1, $2 + $3, $4}' "$work/time")")
  done
  printf '%s\n' "${samples[@]}" | awk '
    { wall[NR] = $1; cpu[NR] = $2; rss[NR] = $3 }
    function median(a,   b, c) { b = (a[1] < a[2]) ? a[1] : a[2]; c = (a[1] < a[2]) ? a[2] : a[1];
                                 return a[3] < b ? b : (a[3] > c ? c : a[3]) }
    END { printf "%.3f %.3f %d\n", median(wall), median(cpu), median(rss) }'
}

status=0
declare -A host_rss
printf '%-28s %8s %8s %9s | %8s %8s %9s | %6s %6s\n' case wall cpu rss_kb ff_wall ff_cpu ff_rss wall/ff cpu/ff
for s in 60 120; do
  in="$bench/stream_${s}s.264"
  cat "$in" >/dev/null  # warm the page cache
  for mode in plain moov-first; do
    if [ "$mode" = plain ]; then
      ours=(-q -o "$work/a.mp4" "$in")
      theirs=(-v error -y -f h264 -i "$in" -c copy "$work/b.mp4")
    else
      ours=(-q --moov-first -o "$work/a.mp4" "$in")
      theirs=(-v error -y -f h264 -i "$in" -c copy -movflags +faststart "$work/b.mp4")
    fi
    read -r wall cpu rss < <(measure "$host" "${ours[@]}")
    read -r ff_wall ff_cpu ff_rss < <(measure ffmpeg "${theirs[@]}")
    wall_ratio=$(awk -v a="$wall" -v b="$ff_wall" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    cpu_ratio=$(awk -v a="$cpu" -v b="$ff_cpu" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%-28s %8s %8s %9s | %8s %8s %9s | %6s %6s\n' "${s}s $mode" "$wall" "$cpu" "$rss" \
      "$ff_wall" "$ff_cpu" "$ff_rss" "$wall_ratio" "$cpu_ratio"
    host_rss["$s $mode"]=$rss
    if awk -v w="$wall_ratio" -v c="$cpu_ratio" 'BEGIN { exit !(w > 1.0 || c > 1.0) }'; then
      echo "  miss: slower than ffmpeg" >&2
      status=1
    fi
    if [ "$rss" -ge 32768 ]; then
      echo "  miss: peak RSS ${rss} kB is not under 32 MB" >&2
      status=1
    fi
  done
done
for mode in plain moov-first; do
  growth=$(( ${host_rss["120 $mode"]} - ${host_rss["60 $mode"]} ))
  echo "RSS growth 60 s -> 120 s ($mode): ${growth} kB"
  if [ "$growth" -ge 1024 ]; then
    echo "  miss: memory grows with the stream" >&2
    status=1
  fi
done
exit $status
