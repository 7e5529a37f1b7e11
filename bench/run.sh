#!/usr/bin/env bash
# Times the sample host against ffmpeg's stream copy on the streams of bench/make-stream.sh, in
# one run: the H.264 streams alone (60 s, 120 s) in plain and movie-first output (--moov-first
# against -movflags +faststart), the 60 s MPEG-4 part 2 stream in plain output, and the
# H.264 + AAC pairs (60 s, 120 s, 360 s) in plain,
# movie-first and fragmented output (ffmpeg's -movflags +frag_keyframe+empty_moov for
# reference) and encrypted fragmented output (--cenc), beside a bare `cat` of the inputs, the
# copy limit; 100 raw 1080p JPEG 2000 codestreams in plain output (ffmpeg reads them with
# -f j2k_pipe); and the 600 s AC-3 and MP3 streams alone in plain output. The contenders of a
# case take
# turns, RUNS rounds (default 5, at least 3). The table shows medians of wall time, CPU time
# (user + system), peak RSS and minor page faults, the bytes copied in user space per input
# byte (from one more run of each under build/libcopy_counter.so), and the ratios to ffmpeg in
# the same mode and to cat. A 60-minute 48 kHz stereo WAVE file is muxed plain and under the
# Sony PCM preset (big-endian samples: every sample byte-swapped), against ffmpeg's stream
# copy of it into a QuickTime file (ffmpeg writes no PCM into MP4). Outputs, and the reorder file of movie-first output (TEMP and
# TMPDIR), go to a tmpfs (BENCH_TMPFS, default /dev/shm) with twice the 360 s pair free.
# A 60 s 1080p MPEG-2 video stream runs in plain output against ffmpeg's copy of it.
# An hour of AMR-NB (180,000 frames, built in the tmpfs) is muxed against ffmpeg's copy into
# a 3GP file (ffmpeg's MP4 muxer takes no AMR).
# The H.264 + AAC pairs also run under time control (--time-control), against the same mux
# without it.
# The targets follow the table; the bench exits non-zero when one is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
bench=${BENCH_DIR:-build/bench}
runs=${RUNS:-5}
host="$build/mp4mux"
counter=$(realpath -m "$build/libcopy_counter.so")
# Minor page faults of plain output on the 120 s pair before the work on copies and sample
# blocks; the target is a fifth of it.
base_faults=${BASE_FAULTS:-12900}
if [ ! -x "$host" ] || [ ! -f "$counter" ]; then
  echo "build the sample host and the copy counter first ($build)" >&2
  exit 2
fi
[ "$runs" -ge 3 ] || { echo "RUNS must be at least 3" >&2; exit 2; }
for stream in stream_{60,120,360}s.{264,aac} stream_60s.m2v; do
  [ -s "$bench/$stream" ] || { echo "run bench/make-stream.sh first" >&2; exit 2; }
done
[ -s "$bench/stream_j2k.j2k" ] || { echo "run bench/make-stream.sh first" >&2; exit 2; }
[ -s "$bench/stream_60s.m4v" ] || { echo "run bench/make-stream.sh first" >&2; exit 2; }
[ -s "$bench/stream_3600s.wav" ] || { echo "run bench/make-stream.sh first" >&2; exit 2; }
for kind in ac3 mp3; do
  [ -s "$bench/stream_600s.$kind" ] || { echo "run bench/make-stream.sh first" >&2; exit 2; }
done
work=$(mktemp -d "${BENCH_TMPFS:-/dev/shm}/mp4mux-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
[ "$(stat -f -c %T "$work")" = tmpfs ] || echo "note: $work is not on a tmpfs" >&2
need_kb=$(( $(du -ckL "$bench"/stream_360s.* | tail -1 | cut -f1) * 2 + 65536 ))
if [ "$(df -k --output=avail "$work" | tail -1)" -lt "$need_kb" ]; then
  echo "$work has less than $((need_kb / 1024)) MB free; set BENCH_TMPFS" >&2
  exit 2
fi

# The command of contender "$1 $2" (cat; mp4mux or ffmpeg with plain, moov-first, fragmented
# or sony, the Sony PCM preset) on the files in $inputs, into $cmd.
command_of() {
  local tool=$1 mode=${2:-} input
  case $tool in
    cat) cmd=(cat "${inputs[@]}") ;;
    mp4mux)
      cmd=("$host" -q)
      case $mode in
        plain) ;;
        cenc) cmd+=(--cenc "$work/keys.txt" --dece-metadata tests/fixtures/xml/dece_required.xml) ;;
        sony) cmd+=(-p 5) ;;
        *) cmd+=("--$mode") ;;
      esac
      cmd+=(-o "$work/out.mp4" "${inputs[@]}")
      ;;
    ffmpeg)
      cmd=(ffmpeg -v error -y)
      local format=mp4 aac=
      for input in "${inputs[@]}"; do
        case $input in
          *.264) cmd+=(-f h264 -i "$input") ;;
          *.j2k) cmd+=(-f j2k_pipe -i "$input") ;;
          *.m2v) cmd+=(-f mpegvideo -i "$input") ;;
          *.m4v) cmd+=(-f m4v -i "$input") ;;
          *.ac3) cmd+=(-f ac3 -i "$input") ;;
          *.mp3) cmd+=(-f mp3 -i "$input") ;;
          *.amr) cmd+=(-f amr -i "$input") format=3gp ;;
          *.wav) cmd+=(-i "$input") format=mov ;;
          *) cmd+=(-f aac -i "$input") aac=1 ;;
        esac
      done
      cmd+=(-c copy)
      [ -n "$aac" ] && cmd+=(-bsf:a aac_adtstoasc)
      case $mode in
        moov-first) cmd+=(-movflags +faststart) ;;
        fragmented) cmd+=(-movflags +frag_keyframe+empty_moov) ;;
      esac
      cmd+=(-f "$format" "$work/out.mp4")
      ;;
  esac
}

# Runs contender "$1 $2" behind the command words that follow, writing to $work; its wall
# time goes to $elapsed. cat's output is the file $work/stdout.
launch() {
  command_of "$1" "$2"
  shift 2
  rm -f "$work/out.mp4" "$work/stdout"
  local start=$EPOCHREALTIME
  TEMP=$work TMPDIR=$work "$@" "${cmd[@]}" >"$work/stdout" 2>"$work/err" || {
    cat "$work/err" >&2
    return 1
  }
  elapsed=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
}

# The median of each column of a file of samples.
medians() {
  local column
  for column in 1 2 3 4; do
    cut -d' ' -f"$column" "$1" | sort -g |
      awk '{ v[NR] = $1 } END { printf "%s ", v[int((NR + 1) / 2)] }'
  done
  echo
}

# The largest fragment ('moof' and the 'mdat' after it) of a fragmented file, in bytes.
largest_fragment() {
  python3 - "$1" <<'PY'
import struct, sys
largest = moof = 0
with open(sys.argv[1], 'rb') as f:
    while len(head := f.read(16)) >= 8:
        size, kind = struct.unpack('>I4s', head[:8])
        if size == 1:
            size, = struct.unpack('>Q', head[8:16])
        if size < 8:
            break
        if kind == b'moof':
            moof = size
        elif kind == b'mdat':
            largest, moof = max(largest, moof + size), 0
        f.seek(size - len(head), 1)
print(largest)
PY
}

# One case: the contenders in $contenders on the files in $inputs, named "$1"; its medians
# go to $result["$1 contender"] as "wall cpu rss_kb faults copies", and its rows to the table.
declare -A result
run_case() {
  local name=$1 contender key ff ratios wall cpu rss faults copies
  bytes=$(cat "${inputs[@]}" | wc -c)  # also warms the page cache
  for _ in $(seq "$runs"); do
    for contender in "${contenders[@]}"; do
      # shellcheck disable=SC2086  # "tool mode"
      launch $contender /usr/bin/time -f '%U %S %M %R' -o "$work/time"
      awk -v w="$elapsed" '{ printf "%s %.2f %d %d\n", w, $1 + $2, $3, $4 }' "$work/time" \
        >> "$work/samples.${contender/ /.}"
    done
  done
  for contender in "${contenders[@]}"; do
    # One more run under the copy counter: bytes copied in user space per input byte.
    # shellcheck disable=SC2086
    launch $contender env COPY_COUNT_FILE="$work/copies" LD_PRELOAD="$counter"
    copies=$(awk -v b="$bytes" '{ printf "%.3f", $1 / b }' "$work/copies")
    [ "${contender#* }" = fragmented ] &&
      result["$name $contender fragment"]=$(largest_fragment "$work/out.mp4")
    read -r wall cpu rss faults < <(medians "$work/samples.${contender/ /.}")
    result["$name $contender"]="$wall $cpu $rss $faults $copies"
  done
  rm -f "$work"/samples.*
  for contender in "${contenders[@]}"; do
    key="$name $contender"
    ff="$name ffmpeg ${contender#* }"
    ratios=(- - -)
    [ "${contender% *}" = mp4mux ] &&
      ratios=("$(field "$key" "$ff" 1)" "$(field "$key" "$ff" 2)" "$(field "$key" "$name cat -" 1)")
    read -r wall cpu rss faults copies <<< "${result[$key]}"
    row "$name" "${contender% -}" "$wall" "$cpu" \
      "$(awk -v r="$rss" 'BEGIN { printf "%.1f", r / 1024 }')" "$faults" "$copies" "${ratios[@]}"
  done
}

row() { printf '%-10s %-20s %7s %7s %8s %8s %7s %7s %7s %8s\n' "$@"; }

status=0
# A target: the value, the limit and ok or MISS.
check() {
  local what=$1 value=$2 op=$3 limit=$4 verdict=ok
  awk -v v="$value" -v l="$limit" "BEGIN { exit !(v $op l) }" || { verdict=MISS; status=1; }
  printf '%-48s %10s %-2s %-10s %s\n' "$what" "$value" "$op" "$limit" "$verdict"
}
# Field $3 (1 wall, 2 cpu, 3 rss_kb, 4 faults, 5 copies) of result "$1", or its ratio to that
# of result "$2" when given ("-" when "$2" has no result).
field() {
  awk -v a="${result[$1]}" -v b="${2:+${result[$2]:--}}" -v i="$3" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    if (b == "") print x[i]; else if (b == "-") print "-"; else printf "%.2f\n", x[i] / y[i]
  }'
}

row case contender wall cpu rss_MB minflt copy/B wall/ff cpu/ff wall/cat
contenders=("mp4mux plain" "ffmpeg plain" "mp4mux moov-first" "ffmpeg moov-first")
for s in 60 120; do
  inputs=("$bench/stream_${s}s.264")
  run_case "${s}s"
done
inputs=("$bench/stream_j2k.j2k")
contenders=("mp4mux plain" "ffmpeg plain")
run_case "j2k"
inputs=("$bench/stream_60s.m2v")
run_case "m2v 60s"
inputs=("$bench/stream_60s.m4v")
contenders=("mp4mux plain" "ffmpeg plain")
run_case "m4v 60s"
contenders=("cat -" "mp4mux plain" "ffmpeg plain" "mp4mux moov-first" "ffmpeg moov-first" "mp4mux fragmented"
  "ffmpeg fragmented" "mp4mux cenc" "mp4mux time-control")
printf 'kid=00112233445566778899aabbccddeeff\nkey=0123456789abcdef0123456789abcdef\n' >"$work/keys.txt"
for s in 60 120 360; do
  inputs=("$bench/stream_${s}s.264" "$bench/stream_${s}s.aac")
  run_case "pair ${s}s"
done
contenders=("mp4mux plain" "ffmpeg plain" "mp4mux sony" "ffmpeg sony")
inputs=("$bench/stream_3600s.wav")
run_case "wav 3600s"
contenders=("cat -" "mp4mux plain" "ffmpeg plain")
for kind in ac3 mp3; do
  inputs=("$bench/stream_600s.$kind")
  run_case "$kind 600s"
done
# An hour of AMR-NB at 12.2 kbit/s: the storage magic, then frames of seeded bytes.
python3 - "$work/amr_1h.amr" <<'PY'
import random, sys
rng = random.Random(1)
with open(sys.argv[1], 'wb') as f:
    f.write(b'#!AMR\n')
    for _ in range(180000):
        f.write(bytes([7 << 3 | 4]) + rng.randbytes(31))
PY
contenders=("mp4mux plain" "ffmpeg plain")
inputs=("$work/amr_1h.amr")
run_case "amr 1h"

echo
for mode in plain sony; do
  check "wav 3600s $mode: wall / ffmpeg" "$(field "wav 3600s mp4mux $mode" "wav 3600s ffmpeg $mode" 1)" '<=' 1.0
done
for mode in plain moov-first; do
  for s in 60 120; do
    check "${s}s $mode: wall / ffmpeg" "$(field "${s}s mp4mux $mode" "${s}s ffmpeg $mode" 1)" '<=' 1.0
    check "${s}s $mode: CPU / ffmpeg" "$(field "${s}s mp4mux $mode" "${s}s ffmpeg $mode" 2)" '<=' 1.0
    check "${s}s $mode: peak RSS kB" "$(field "${s}s mp4mux $mode" '' 3)" '<' 32768
  done
  check "RSS growth 60 s -> 120 s ($mode) kB" \
    $(( $(field "120s mp4mux $mode" '' 3) - $(field "60s mp4mux $mode" '' 3) )) '<' 1024
done
check "j2k plain: wall / ffmpeg" "$(field "j2k mp4mux plain" "j2k ffmpeg plain" 1)" '<=' 1.0
check "m2v 60s plain: wall / ffmpeg" "$(field "m2v 60s mp4mux plain" "m2v 60s ffmpeg plain" 1)" '<=' 1.0
check "m4v 60s plain: wall / ffmpeg" "$(field "m4v 60s mp4mux plain" "m4v 60s ffmpeg plain" 1)" '<=' 1.0
check "amr 1h plain: wall / ffmpeg" "$(field "amr 1h mp4mux plain" "amr 1h ffmpeg plain" 1)" '<=' 1.0
pair="pair 120s"
check "$pair plain: wall / cat" "$(field "$pair mp4mux plain" "$pair cat -" 1)" '<=' 1.15
check "$pair plain: wall / ffmpeg" "$(field "$pair mp4mux plain" "$pair ffmpeg plain" 1)" '<=' 0.8
check "$pair moov-first: wall / ffmpeg +faststart" \
  "$(field "$pair mp4mux moov-first" "$pair ffmpeg moov-first" 1)" '<=' 1.0
check "$pair fragmented: wall / plain" "$(field "$pair mp4mux fragmented" "$pair mp4mux plain" 1)" '<=' 1.2
check "$pair encrypted: wall / fragmented" "$(field "$pair mp4mux cenc" "$pair mp4mux fragmented" 1)" '<=' 1.2
check "$pair time-control: wall / plain" "$(field "$pair mp4mux time-control" "$pair mp4mux plain" 1)" '<=' 1.1
check "pair RSS growth 60 s -> 360 s (time-control) kB" \
  $(( $(field "pair 360s mp4mux time-control" '' 3) - $(field "pair 60s mp4mux time-control" '' 3) )) '<=' 1024
for mode in plain fragmented; do
  check "$pair $mode: bytes copied per input byte" "$(field "$pair mp4mux $mode" '' 5)" '<=' 1.15
done
check "$pair plain: minor page faults" "$(field "$pair mp4mux plain" '' 4)" '<=' $((base_faults / 5))
for mode in plain moov-first; do
  for s in 60 120 360; do
    check "pair ${s}s $mode: peak RSS kB" "$(field "pair ${s}s mp4mux $mode" '' 3)" '<=' 24576
  done
  check "pair RSS growth 60 s -> 360 s ($mode) kB" \
    $(( $(field "pair 360s mp4mux $mode" '' 3) - $(field "pair 60s mp4mux $mode" '' 3) )) '<=' 1024
done
for s in 60 120 360; do
  check "pair ${s}s fragmented: peak RSS kB" "$(field "pair ${s}s mp4mux fragmented" '' 3)" '<=' \
    $(( ${result["pair ${s}s mp4mux fragmented fragment"]} / 1024 + 16384 ))
done
for kind in ac3 mp3; do
  check "$kind 600s plain: wall / ffmpeg" "$(field "$kind 600s mp4mux plain" "$kind 600s ffmpeg plain" 1)" '<=' 1.0
done
exit $status
