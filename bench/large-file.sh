#!/usr/bin/env bash
# Muxes a committed fixture repeated past 4.3 GB and checks the large-file forms: the file
# reads without a warning, chunk offsets are 'co64' and the media data box has a 64-bit
# size. Needs about 9 GB of free space in the work directory (LARGE_DIR, default build/large).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
work=${LARGE_DIR:-build/large}
mkdir -p "$work"
trap 'rm -f "$work/block.264" "$work/large.264" "$work/large.mp4"' EXIT
fixture=tests/fixtures/h264_nobframes.264
target=$((4300 * 1000 * 1000))
size=$(stat -c %s "$fixture")
# A block of 1024 whole copies, appended until the input passes the target size.
cp "$fixture" "$work/block.264"
for _ in $(seq 10); do
  cat "$work/block.264" "$work/block.264" > "$work/double.264"
  mv "$work/double.264" "$work/block.264"
done
: > "$work/large.264"
while [ "$(stat -c %s "$work/large.264")" -lt "$target" ]; do
  cat "$work/block.264" >> "$work/large.264"
done
echo "input: $(stat -c %s "$work/large.264") bytes ($size-byte fixture repeated)"
time "$build/mp4mux" -q -o "$work/large.mp4" "$work/large.264"
status=0
report=$(ffprobe -v warning "$work/large.mp4" 2>&1 || true)
if [ -n "$report" ]; then
  echo "ffprobe reports: $report" >&2
  status=1
fi
python3 - "$work/large.mp4" <<'PY' || status=1
import struct, sys
path = sys.argv[1]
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
    kinds = [t[0] for t in top]
    mdat = [t for t in top if t[0] == 'mdat']
    moov = [t for t in top if t[0] == 'moov']
    ok = kinds == ['ftyp', 'mdat', 'moov'] and mdat[0][1] == 16
    f.seek(moov[0][3])
    body = f.read(moov[0][2])
    ok = ok and b'co64' in body and b'stco' not in body
    print('layout', kinds, 'mdat header', mdat[0][1], 'co64', b'co64' in body)
    sys.exit(0 if ok else 1)
PY
exit $status
