#!/usr/bin/env bash
# Writes the benchmark's streams to build/bench/ (BENCH_DIR): H.264 of 60 s, 120 s and 360 s of
# noisy 1080p30 at 40 Mbit/s, and beside each the same length of AAC (a 440 Hz sine, 48 kHz
# stereo, 192 kbit/s, native encoder, ADTS), and 600 s of AC-3 and of MP3. Each length is encoded in one run, so the encoder's
# start-up run of large pictures comes once, at the start, as in a real stream of that length.
# About 2.7 GB in all (the 360 s video is 1.8 GB). They are large and not committed; run once
# before bench/run.sh.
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
# 600 s of compressed audio alone: AC-3 5.1 at 448 kbit/s and MP3 stereo at 128 kbit/s (no tag,
# no info frame), both of a 440 Hz sine.
for kind in ac3 mp3; do
  audio="$out/stream_600s.$kind"
  [ -s "$audio" ] && continue
  case $kind in
    ac3) codec=(-ac 6 -c:a ac3 -b:a 448k -f ac3) ;;
    mp3) codec=(-ac 2 -c:a libmp3lame -b:a 128k -id3v2_version 0 -write_xing 0 -f mp3) ;;
  esac
  ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 600 "${codec[@]}" "$audio"
  echo "wrote $audio"
done
