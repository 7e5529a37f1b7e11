#!/usr/bin/env bash
# Muxes an H.264 + AAC pair past 4 GiB in plain, movie-first and fragmented output and checks
# the large-file forms: each file reads without a warning and holds, stream by stream, the
# packets of the plain file (sizes, key flags, data hashes, times); plain and movie-first
# output have 'co64' chunk offsets and a media data box with a 64-bit size. The inputs are a
# 10 s clip of 640x360 lossless noise at 30 fps and its AAC, each repeated 37 times (4.35 GB,
# 370 s); the run takes about a minute. The movie-first run holds the input, its reorder file
# and its output at once: about 13.1 GB free in the work directory (LARGE_DIR, default
# build/large) and the temporary directory together.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
work=${LARGE_DIR:-build/large}
repeats=37
mkdir -p "$work"
trap 'rm -f "$work"/clip.264 "$work"/clip.aac "$work"/large.264 "$work"/large.aac "$work"/large.mp4 \
  "$work"/*.packets "$work"/ffprobe.log' EXIT

ffmpeg -v error -y -f lavfi -i testsrc2=s=640x360:r=30 -t 10 -vf noise=alls=40:allf=t \
  -c:v libx264 -preset ultrafast -qp 0 -x264-params keyint=30:scenecut=0 -f h264 "$work/clip.264"
ffmpeg -v error -y -f lavfi -i anoisesrc=r=48000:a=0.3 -ac 2 -t 10 -c:a aac -b:a 320k -f adts "$work/clip.aac"
: > "$work/large.264"
: > "$work/large.aac"
for _ in $(seq "$repeats"); do
  cat "$work/clip.264" >> "$work/large.264"
  cat "$work/clip.aac" >> "$work/large.aac"
done
rm -f "$work/clip.264" "$work/clip.aac"
echo "inputs: $(stat -c %s "$work/large.264") + $(stat -c %s "$work/large.aac") bytes"

# The packets of a file, grouped by stream in decode order; fails on any ffprobe warning.
# One 'sdtp' per track fragment is legal, and ffmpeg says that it keeps one per track.
packets() {
  ffprobe -v warning -show_data_hash crc32 -of compact=p=0 \
    -show_entries packet=stream_index,pts_time,dts_time,duration_time,size,flags,data_hash \
    "$1" 2> "$work/ffprobe.log" | sort -s -t '|' -k1,1 > "$2"
  if grep -v 'Duplicated SDTP atom' "$work/ffprobe.log"; then
    echo "ffprobe warns about $1" >&2
    return 1
  fi
}

# Top-level boxes: the expected order (a '+' repeats the box before it), a 64-bit media data
# size, and 'co64' in the movie box when the file has chunk offsets.
check_layout() {
  python3 - "$@" <<'PY'
import re, struct, sys
path, expected, chunk_offsets = sys.argv[1], sys.argv[2], sys.argv[3] == 'co64'
with open(path, 'rb') as f:
    top = []
    offset = 0
    while True:
        head = f.read(16)
        if len(head) < 8:
            break
        size, kind = struct.unpack('>I4s', head[:8])
        header = 8
        if size == 1:
            size, = struct.unpack('>Q', head[8:16])
            header = 16
        top.append((kind.decode('latin1'), header, size, offset))
        offset += size
        f.seek(offset)
    kinds = ' '.join(t[0] for t in top)
    moov = next(t for t in top if t[0] == 'moov')
    f.seek(moov[3])
    body = f.read(moov[2])
print(f'{path}: {offset} bytes, {len(top)} boxes:', kinds[:40], '...' if len(kinds) > 40 else '')
problems = []
if offset <= 1 << 32:
    problems.append('not past 4 GiB')
if re.fullmatch(expected.replace('+', '( \\w+)*'), kinds) is None:
    problems.append(f'boxes not in the order {expected}')
if chunk_offsets:
    if next(t for t in top if t[0] == 'mdat')[1] != 16:
        problems.append('media data box without a 64-bit size')
    if b'co64' not in body or b'stco' in body:
        problems.append("chunk offsets not all 'co64'")
sys.exit('; '.join(problems) if problems else 0)
PY
}

# Both packet lists stream by stream: the same count, sizes, flags and hashes. Durations agree
# within 10 µs, less than a tick of either track; times within 10 µs plus 2 ppm, since the
# fragmented file counts in the 100 ns units of the samples' times, whose frame durations are
# whole units (1/30 s is 333,333 units: 1 ppm short), where the plain tracks count in their
# own timescales. ffmpeg gives no durations for the audio of a fragmented file ('N/A'): those
# follow from the times.
compare_packets() {
  python3 - "$1" "$2" <<'PY'
import sys
def read(path):
    rows = []
    for line in open(path):
        rows.append(dict(field.split('=', 1) for field in line.strip().split('|')))
    return rows
reference, other = read(sys.argv[1]), read(sys.argv[2])
if len(reference) != len(other):
    sys.exit(f'{len(other)} packets, the plain file has {len(reference)}')
for n, (a, b) in enumerate(zip(reference, other)):
    for key in ('stream_index', 'size', 'flags', 'data_hash'):
        if a[key] != b[key]:
            sys.exit(f'packet {n}: {key} {b[key]}, the plain file has {a[key]}')
    for key in ('pts_time', 'dts_time', 'duration_time'):
        if 'N/A' in (a[key], b[key]):
            continue
        drift = 0 if key == 'duration_time' else 2e-6 * abs(float(a[key]))
        if abs(float(a[key]) - float(b[key])) > 1e-5 + drift:
            sys.exit(f'packet {n}: {key} {b[key]}, the plain file has {a[key]}')
print(len(other), 'packets equal to the plain file')
PY
}

status=0
for mode in plain moov-first fragmented; do
  case $mode in
    plain) flags=(); layout='ftyp mdat moov'; offsets=co64 ;;
    moov-first) flags=(--moov-first); layout='ftyp moov mdat'; offsets=co64 ;;
    fragmented) flags=(--fragmented); layout='ftyp moov moof mdat+ mfra'; offsets=none ;;
  esac
  echo "== $mode"
  rm -f "$work/large.mp4"
  time "$build/mp4mux" -q "${flags[@]}" -o "$work/large.mp4" "$work/large.264" "$work/large.aac" || { status=1; continue; }
  check_layout "$work/large.mp4" "$layout" "$offsets" || status=1
  packets "$work/large.mp4" "$work/$mode.packets" || status=1
  if [ "$mode" != plain ]; then compare_packets "$work/plain.packets" "$work/$mode.packets" || status=1; fi
done
exit $status
