#!/usr/bin/env bash
# Plain against fragmented output of the sample host: muxes a generated 1080p30 H.264 + AAC
# pair (30 s, and its first 10 s) both ways and prints MB/s of input and peak RSS. Fragmented
# output should stay within 1.2x the plain time, and its peak RSS should not grow with the
# input length. The streams are generated once into BENCH_DIR (not committed).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=${BENCH_DIR:-build/bench}
runs=${RUNS:-3}
mkdir -p "$out"

video="$out/fragmented_30s.264"
audio="$out/fragmented_30s.adts"
if [ ! -s "$video" ]; then
  ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30 -t 30 -vf noise=alls=12:allf=t \
    -c:v libx264 -preset veryfast -x264-params keyint=30:scenecut=0:bframes=3 -b:v 40M -f h264 "$video"
fi
if [ ! -s "$audio" ]; then
  ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 30 -ac 2 -c:a aac -b:a 192k \
    -f adts "$audio"
fi
# The first 10 s of the same pair: the same content, a third of the length.
short_video="$out/fragmented_10s.264"
short_audio="$out/fragmented_10s.adts"
[ -s "$short_video" ] || ffmpeg -v error -y -i "$video" -c copy -frames:v 300 -f h264 "$short_video"
[ -s "$short_audio" ] || ffmpeg -v error -y -i "$audio" -c copy -t 10 -f adts "$short_audio"

timing=$(mktemp)
trap 'rm -f "$timing" "$out/bench_fragmented.mp4"' EXIT

# Best elapsed time and largest peak RSS of $runs runs: "seconds kilobytes".
measure() {
  local best="" peak=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$timing" "$build/mp4mux" -q "$@" -o "$out/bench_fragmented.mp4" >/dev/null
    read -r seconds kilobytes < "$timing"
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
    [ "$kilobytes" -gt "$peak" ] && peak=$kilobytes
  done
  echo "$best $peak"
}

printf '%-6s %-11s %9s %9s %12s\n' input mode seconds MB/s "peak RSS MB"
declare -A result
for length in 10 30; do
  if [ "$length" = 10 ]; then v=$short_video a=$short_audio; else v=$video a=$audio; fi
  bytes=$(( $(stat -c %s "$v") + $(stat -c %s "$a") ))
  for mode in plain fragmented; do
    flags=()
    [ "$mode" = fragmented ] && flags=(--fragmented)
    read -r seconds kilobytes < <(measure "${flags[@]}" "$v" "$a")
    result[$length.$mode]="$seconds $kilobytes"
    awk -v l="${length}s" -v m="$mode" -v s="$seconds" -v b="$bytes" -v k="$kilobytes" \
      'BEGIN { printf "%-6s %-11s %9.2f %9.1f %12.1f\n", l, m, s, (s > 0 ? b / 1e6 / s : 0), k / 1024 }'
  done
done

read -r plain_s _ <<< "${result[30.plain]}"
read -r frag_s frag_30_kb <<< "${result[30.fragmented]}"
read -r _ frag_10_kb <<< "${result[10.fragmented]}"
awk -v p="$plain_s" -v f="$frag_s" -v k10="$frag_10_kb" -v k30="$frag_30_kb" 'BEGIN {
  printf "fragmented / plain time (30 s): %.2f (target <= 1.20)\n", (p > 0 ? f / p : 0)
  printf "fragmented peak RSS 30 s / 10 s: %.2f (flat when close to 1)\n", (k10 > 0 ? k30 / k10 : 0)
}'
