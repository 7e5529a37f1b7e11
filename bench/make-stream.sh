#!/usr/bin/env bash
# Writes the benchmark's streams to build/bench/ (BENCH_DIR): H.264 of 60 s, 120 s and 360 s of
# noisy 1080p30 at 40 Mbit/s, and beside each the same length of AAC (a 440 Hz sine, 48 kHz
# stereo, 192 kbit/s, native encoder, ADTS). Each length is encoded in one run, so the encoder's
# start-up run of large pictures comes once, at the start, as in a real stream of that length.
# Also 60 minutes of the sine as a 48 kHz stereo WAVE file (660 MiB). About 3.4 GB in all (the
# 360 s video is 1.8 GB). They are large and not committed; run once before bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${BENCH_DIR:-build/bench}
mkdir -p "$out"
for seconds in 60 120 360; do
  video="$out/stream_${seconds}s.264"
  audio="$out/stream_${seconds}s.aac"
  if [ ! -s "$video" ]; then
    ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30 -t "$seconds" -vf noise=alls=12:allf=t \
      -c:v libx264 -preset veryfast -x264-params keyint=30:scenecut=0:bframes=3 -b:v 40M -f h264 "$video"
    echo "wrote $video"
  fi
  if [ ! -s "$audio" ]; then
    ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t "$seconds" -ac 2 \
      -c:a aac -b:a 192k -f adts "$audio"
    echo "wrote $audio"
  fi
done
wav="$out/stream_3600s.wav"
if [ ! -s "$wav" ]; then
  ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3600 -ac 2 -c:a pcm_s16le "$wav"
  echo "wrote $wav"
fi
