#!/usr/bin/env bash
# Checks that a shared library defines exactly the interface functions in its dynamic symbol
# table: every name must be one of the sixteen interface functions (so no C++ symbol), and
# each of them must be there.
set -euo pipefail
library=$1
allowed=" mp4MuxDefaults mp4MuxChkSettings mp4MuxNew mp4MuxAddFile mp4MuxAddFileBS mp4MuxAddStream
 mp4MuxInitFile mp4MuxInitFileBS mp4MuxInitStream mp4Mux mp4MuxDone mp4MuxFree mp4MuxAuxInfo
 mp4MuxGetAPIExt drmCreateEncryptionProvider drmFreeEncryptionProvider "
allowed=$(echo $allowed)
names=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sed 's/@.*//' | sort -u)
status=0
for name in $names; do
  if [[ " $allowed " != *" $name "* ]]; then
    echo "unexpected exported symbol: $name" >&2
    status=1
  fi
done
for name in $allowed; do
  if [[ " $(echo $names) " != *" $name "* ]]; then
    echo "missing exported symbol: $name" >&2
    status=1
  fi
done
exit $status
