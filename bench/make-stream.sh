#!/usr/bin/env bash
# Writes the benchmark's H.264 streams (60 s and 120 s of noisy 1080p30 at 40 Mbit/s) to
# build/bench/. They are large and not committed; run once before bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${BENCH_DIR:-build/bench}
mkdir -p "$out"
for seconds in 60 120; do
  file="$out/stream_${seconds}s.264"
  [ -s "$file" ] && continue
  ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30 -t "$seconds" -vf noise=alls=12:allf=t \
    -c:v libx264 -preset veryfast -x264-params keyint=30:scenecut=0:bframes=3 -b:v 40M -f h264 "$file"
  echo "wrote $file"
done
