#!/bin/bash
# The catalogues of translations are in step with the core's messages: the template
# po/fragmetto.pot holds the texts of core/src/messages.cpp as xgettext takes them out (what
# `cmake --build build/dev --target update_po` writes, but for its day), and every po/LANGUAGE.po
# has every message of the template, translated or not (msgcmp), so that a translator sees them all.
#
#   catalogues_test.sh SOURCE_FOLDER XGETTEXT_OPTIONS...
set -euo pipefail
source=$1
shift
command -v xgettext >/dev/null && command -v msgcmp >/dev/null ||
  { echo "SKIP: xgettext and msgcmp (the package gettext) are not installed here"; exit 77; }
cd "$source"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
xgettext "$@" -o "$work/fragmetto.pot" core/src/messages.cpp
if diff <(grep -v '^"POT-Creation-Date:' po/fragmetto.pot) <(grep -v '^"POT-Creation-Date:' "$work/fragmetto.pot") \
  >"$work/diff"; then
  echo "ok - po/fragmetto.pot holds the messages of core/src/messages.cpp"
else
  echo "FAIL: po/fragmetto.pot is not the template of core/src/messages.cpp (run the target update_po):"
  cat "$work/diff"
  status=1
fi
for catalogue in po/*.po; do
  if msgcmp --use-untranslated --use-fuzzy "$catalogue" po/fragmetto.pot 2>"$work/msgcmp.log"; then
    echo "ok - $catalogue has every message of the template"
  else
    echo "FAIL: $catalogue lacks messages of the template (run the target update_po):"
    cat "$work/msgcmp.log"
    status=1
  fi
done
exit $status
