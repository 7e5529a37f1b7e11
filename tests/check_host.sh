#!/usr/bin/env bash
# Command-line behaviour of the sample host: information commands succeed, usage errors exit
# 2, a mux command that cannot complete exits 1 with a message on stderr.
set -uo pipefail
host=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

fail() { echo "FAIL: $*" >&2; status=1; }

expect_exit() {
  local want=$1; shift
  "$host" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "mp4mux $* exited $got, expected $want"
}

expect_exit 0 --version
grep -qx 'mp4mux 9.7.9.9267 (QVPLATFORM_X64)' "$work/out" || fail "--version printed: $(cat "$work/out")"

expect_exit 0 --list-presets
[ "$(wc -l <"$work/out")" -eq 39 ] || fail "--list-presets lists $(wc -l <"$work/out") presets"
grep -q '^0x04000  PSP, MP4 Muxer  *valid$' "$work/out" || fail "--list-presets lacks the PSP preset"
grep -q 'invalid' "$work/out" && fail "--list-presets reports an invalid preset"

for args in "--bogus" "-o" "-o $work/x.mp4" "in.h264" "-p 12z -o $work/x.mp4 in.h264" \
            "-p -1 -o $work/x.mp4 in.h264" "--preset 0x -o $work/x.mp4 in.h264"; do
  # shellcheck disable=SC2086
  expect_exit 2 $args
  [ -s "$work/err" ] || fail "mp4mux $args gave no message"
done

expect_exit 2 -o "$work/x.mp4" in.h264 --cenc
# A key file without a key, or with a short one, is refused before anything is written.
printf 'kid=00112233445566778899aabbccddeeff\n' >"$work/nokey.txt"
printf 'kid=00112233445566778899aabbccddeeff\nkey=0011\n' >"$work/shortkey.txt"
for keys in "$work/nokey.txt" "$work/shortkey.txt" "$work/missing.txt"; do
  expect_exit 1 -q --cenc "$keys" -o "$work/x.mp4" "$(dirname "$0")/fixtures/aac_lc.adts"
  [ -s "$work/err" ] || fail "--cenc $keys gave no message"
  [ -e "$work/x.mp4" ] && fail "--cenc $keys left an output"
done

expect_exit 2 -o "$work/x.mp4" in.h264 --dece-metadata
# DECE CFF output without its document, or with one that cannot be read, writes nothing.
for document in "" "--dece-metadata $work/missing.xml"; do
  # shellcheck disable=SC2086
  expect_exit 1 -q -p 0x6300 $document -o "$work/x.mp4" "$(dirname "$0")/fixtures/h264_bframes.264"
  [ -s "$work/err" ] || fail "-p 0x6300 $document gave no message"
  [ -e "$work/x.mp4" ] && fail "-p 0x6300 $document left an output"
done

expect_exit 1 -p 0x4000 --fragmented --moov-first -q -o "$work/x.mp4" in.h264
[ -s "$work/err" ] || fail "an unfinished mux gave no message"
# A failed run removes the regular file it created, and never an output that is not one.
fixture=$(dirname "$0")/fixtures/h264_bframes.264
head -c 3000 /dev/urandom >"$work/noise.bin"
expect_exit 1 -q -o "$work/failed.mp4" "$work/noise.bin"
[ -e "$work/failed.mp4" ] && fail "a failed run left its output file"
mkfifo "$work/out.fifo"
cat "$work/out.fifo" >/dev/null &
reader=$!
expect_exit 1 -q -o "$work/out.fifo" "$work/noise.bin"
[ -p "$work/out.fifo" ] || fail "a failed run removed the FIFO it wrote to"
kill "$reader" 2>/dev/null
wait "$reader" 2>/dev/null

# SIGINT stops a run: the host exits 1 and leaves no output. The input comes through a FIFO so
# that the run is still going when the signal arrives: the signal is sent once the output exists
# (the handler is in place by then), and the rest of the input follows it.
mkfifo "$work/in.fifo"
"$host" -q -o "$work/stopped.mp4" "$work/in.fifo" 2>"$work/err" &
muxer=$!
exec 3>"$work/in.fifo"
head -c 20000 "$fixture" >&3
while [ ! -e "$work/stopped.mp4" ] && kill -0 "$muxer" 2>/dev/null; do sleep 0.01; done
kill -INT "$muxer"
tail -c +20001 "$fixture" >&3
exec 3>&-
wait "$muxer"
got=$?
[ "$got" -eq 1 ] || fail "a run stopped by SIGINT exited $got, expected 1"
[ -e "$work/stopped.mp4" ] && fail "a run stopped by SIGINT left its output"
grep -q "stopped by a signal" "$work/err" || fail "a run stopped by SIGINT said: $(cat "$work/err")"
exit $status
