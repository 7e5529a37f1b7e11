#!/usr/bin/env bash
# Writes the benchmark's streams to build/bench/ (BENCH_DIR): H.264 of 60 s, 120 s and 360 s of
# noisy 1080p30 at 40 Mbit/s, and beside each the same length of AAC (a 440 Hz sine, 48 kHz
# stereo, 192 kbit/s, native encoder, ADTS); 60 s of the same picture as MPEG-2 video and as
# MPEG-4 part 2 (B-frames, 40 Mbit/s), 100 pictures of raw JPEG 2000 codestreams, 60 minutes
# of the sine as a 48 kHz stereo WAVE file (660 MiB), and 600 s of AC-3 and of MP3. Each
# length is encoded in one run, so the encoder's start-up run of large pictures comes once, at
# the start, as in a real stream of that length. About 4 GB in all (the 360 s video is
# 1.8 GB). They are large and not committed; run once before bench/run.sh.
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
# 100 noisy 1080p JPEG 2000 pictures at 25 per second, raw codestreams back to back (about
# 200 MB).
j2k="$out/stream_j2k.j2k"
if [ ! -s "$j2k" ]; then
  ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25 -frames:v 100 -vf noise=alls=12:allf=t \
    -c:v jpeg2000 -format j2k -f image2pipe "$j2k"
  echo "wrote $j2k"
fi
mpeg2="$out/stream_60s.m2v"
if [ ! -s "$mpeg2" ]; then
  ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30 -t 60 -vf noise=alls=12:allf=t \
    -c:v mpeg2video -g 15 -bf 2 -b:v 40M -maxrate 40M -bufsize 9781248 -f mpeg2video "$mpeg2"
  echo "wrote $mpeg2"
fi
mpeg4="$out/stream_60s.m4v"
if [ ! -s "$mpeg4" ]; then
  ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30 -t 60 -vf noise=alls=12:allf=t \
    -c:v mpeg4 -bf 2 -g 30 -b:v 40M -f m4v "$mpeg4"
  echo "wrote $mpeg4"
fi
wav="$out/stream_3600s.wav"
if [ ! -s "$wav" ]; then
  ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3600 -ac 2 -c:a pcm_s16le "$wav"
  echo "wrote $wav"
fi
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
