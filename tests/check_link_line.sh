#!/usr/bin/env bash
# The compile and link line README.md gives for a C host works: a small host built with it
# muxes a committed H.264 stream into a file that starts with an ftyp box.
# Arguments: the shared library, the source tree, and optional extra compiler flags (the
# sanitizer build needs its own).
set -uo pipefail
lib=$1
src=$2
extra=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

mapfile -t lines < <(grep -E '^cc ' "$src/README.md")
[ "${#lines[@]}" -eq 1 ] || fail "README.md has ${#lines[@]} lines starting with 'cc ', expected 1"
line=${lines[0]}

# The line is run as written from a directory laid out like the top of the tree.
ln -s "$src/include" "$work/include"
ln -s "$(cd "$(dirname "$lib")" && pwd)" "$work/build"
cat >"$work/myhost.c" <<'EOF'
#include <stddef.h>
#include "mp4mux.h"

static void* NoResources(const char* name) { (void)name; return NULL; }

int main(int argc, char** argv) {
  mp4_m_settings settings;
  MuxHandle* h;
  int failed;
  if (argc != 3) return 2;
  mp4MuxDefaults(&settings, MP4MUX_PRESET_DEFAULT);
  h = mp4MuxNew(NoResources, &settings);
  if (h == NULL) return 1;
  failed = mp4MuxAddFile(h, NULL, argv[1]) != 0 || mp4MuxInitFile(h, 0, argv[2]) != 0 || mp4Mux(h) != 0;
  failed = mp4MuxDone(h, failed) != 0 || failed;
  mp4MuxFree(h);
  return failed;
}
EOF

(cd "$work" && eval "$line $extra") || fail "the README line did not build the host: $line"
[ -x "$work/myhost" ] || fail "the README line made no myhost"
"$work/myhost" "$src/tests/fixtures/h264_bframes.264" "$work/out.mp4" || fail "the host exited $?"
[ -s "$work/out.mp4" ] || fail "the host wrote no output"
[ "$(head -c 8 "$work/out.mp4" | tail -c 4)" = ftyp ] || fail "the output does not start with an ftyp box"
exit 0
