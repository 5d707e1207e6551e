#!/bin/bash
# The window's English catalogue is complete: every text the code marks for translation is in
# translations/fragmetto_en.ts with an English text, and the catalogue holds nothing else; no
# English text puts a space before a colon.
# lupdate reads the code into a copy of the catalogue; any change or unfinished entry fails.
# Usage: translations_test.sh LUPDATE SOURCE_DIR
set -euo pipefail
lupdate=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source/translations/fragmetto_en.ts" "$work/"
# The options are those of qt_add_translations in app/CMakeLists.txt.
"$lupdate" -silent -source-language pl_PL -locations none -no-obsolete "$source/app" \
  -ts "$work/fragmetto_en.ts"
status=0
if ! diff -u "$source/translations/fragmetto_en.ts" "$work/fragmetto_en.ts"; then
  echo "FAIL: the catalogue is not up to date with the code (cmake --build build/dev --target update_translations)"
  status=1
fi
if grep -n -B3 'type="unfinished"' "$work/fragmetto_en.ts"; then
  echo "FAIL: texts without an English translation (above)"
  status=1
fi
# English puts no space before a colon; the Polish sources keep theirs, as designed.
if grep -n '<translation>.* :' "$source/translations/fragmetto_en.ts"; then
  echo "FAIL: English texts with a space before a colon (above)"
  status=1
fi
((status)) || echo "ok - $(grep -c '<source>' "$work/fragmetto_en.ts") texts, each translated"
exit $status
