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

expect_exit 1 -p 0x4000 --fragmented --moov-first -q -o "$work/x.mp4" in.h264
[ -s "$work/err" ] || fail "an unfinished mux gave no message"
exit $status
