#!/bin/bash
# Builds the Debian package from a build folder with CPack, unpacks it (dpkg-deb -x) into a
# temporary root and checks it there, as a desktop would see it once installed:
#
#   package_test.sh contents BUILD_FOLDER      the control fields, both programs, the desktop entry,
#                                              the AppStream file, the manual pages (English, and
#                                              Polish in pl/man1), the changelog and copyright
#                                              files, the day of the release, the MIME type of a
#                                              .001 file and its descriptions
#   package_test.sh association BUILD_FOLDER   the settings window's button, pressed in the unpacked
#                                              program, makes its desktop entry the default for .001
#                                              files
#   package_test.sh installed-association BUILD_FOLDER
#                                              ... and writes no user copies of the installed files
#
# Exit code 77 (skip) when a tool is missing.
set -uo pipefail
mode=$1
build=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
id=org.example.fragmetto
type=application/x-fragmetto

skip() { echo "SKIP: $*"; exit 77; }
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file strings desktop-file-validate appstreamcli man update-mime-database xdg-mime; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/fragmetto-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
pass() { echo "ok - $*"; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$work/out/fragmetto_1.2.3_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { ls "$work/out"; echo "FAIL: no $(basename "$deb")"; exit 1; }
root=$work/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share

contents() {
  local field depends recommends
  [[ $(dpkg-deb -f "$deb" Package) == fragmetto && $(dpkg-deb -f "$deb" Version) == 1.2.3 ]] && pass "package fragmetto 1.2.3" ||
    fail "package $(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)"
  depends=$(dpkg-deb -f "$deb" Depends)
  for field in libqt6widgets6 libqt6svg6 libc6 qt6-qpa-plugins; do
    [[ $depends == *"$field"* ]] || fail "Depends lacks $field: $depends"
  done
  recommends=$(dpkg-deb -f "$deb" Recommends)
  [[ $recommends == "qt6-wayland, qt6-translations-l10n, fonts-liberation, fonts-dejavu-core" ]] || fail "Recommends: $recommends"
  [[ $(dpkg-deb -f "$deb" Section) == utils && $(dpkg-deb -f "$deb" Maintainer) == "Zespół Fragmetto <fragmetto@example.org>" ]] ||
    fail "section or maintainer: $(dpkg-deb -f "$deb" Section), $(dpkg-deb -f "$deb" Maintainer)"
  pass "Depends: $depends"

  [[ $("$root/usr/bin/fragmetto" --version) == "Fragmetto 1.2.3" ]] && pass "fragmetto --version" || fail "fragmetto --version"
  [[ $("$root/usr/bin/fragmetto-cli" --version) == "fragmetto-cli 1.2.3" ]] && pass "fragmetto-cli --version" ||
    fail "fragmetto-cli --version"
  # Nothing of the tests is in the programs: they read no FRAGMETTO_TEST_* variable (the tests
  # run their own copies, fragmetto-slow and fragmetto-cli-slow, for that).
  local program
  for program in fragmetto fragmetto-cli; do
    strings "$root/usr/bin/$program" | grep -q FRAGMETTO_TEST && fail "$program names a FRAGMETTO_TEST variable" ||
      pass "$program names no FRAGMETTO_TEST variable"
  done
  for file in applications/$id.desktop icons/hicolor/scalable/apps/$id.svg icons/hicolor/48x48/apps/$id.png \
    icons/hicolor/256x256/apps/$id.png mime/packages/$id.xml metainfo/$id.metainfo.xml man/man1/fragmetto.1.gz \
    man/man1/fragmetto-cli.1.gz man/pl/man1/fragmetto.1.gz man/pl/man1/fragmetto-cli.1.gz \
    bash-completion/completions/fragmetto-cli doc/fragmetto/copyright doc/fragmetto/changelog.gz; do
    [[ -s $share/$file ]] || fail "the package has no $file"
  done

  # Both programs are named where a user or a software centre looks for them.
  [[ $(dpkg-deb -f "$deb" Description) == *fragmetto-cli* ]] || fail "the package's description does not name fragmetto-cli"
  grep -q '<binary>fragmetto</binary>' "$share/metainfo/$id.metainfo.xml" &&
    grep -q '<binary>fragmetto-cli</binary>' "$share/metainfo/$id.metainfo.xml" &&
    pass "AppStream provides fragmetto and fragmetto-cli" || fail "AppStream does not provide both programs"

  # The day of the release is the changelog's, in the AppStream file and on the manual page; the
  # changelog shipped is the source's; the copyright file is in Debian's machine-readable form.
  local changelog=$here/../../packaging/changelog day
  day=$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -SDate)" +%Y-%m-%d)
  grep -q "<release version=\"1.2.3\" date=\"$day\"/>" "$share/metainfo/$id.metainfo.xml" &&
    zgrep -q "^\.TH FRAGMETTO 1 \"$day\"" "$share/man/man1/fragmetto.1.gz" &&
    zgrep -q "^\.TH FRAGMETTO 1 \"$day\"" "$share/man/pl/man1/fragmetto.1.gz" && pass "released on $day" ||
    fail "the AppStream release or a manual page's date is not the changelog's $day"
  zcmp -s "$share/doc/fragmetto/changelog.gz" "$changelog" || fail "changelog.gz is not packaging/changelog"
  [[ $(head -n 1 "$share/doc/fragmetto/copyright") == 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ]] &&
    grep -qx 'License: Expat' "$share/doc/fragmetto/copyright" || fail "the copyright file is not in Debian's format"

  # The manual pages name the files where the package puts them.
  local page
  for page in man1 pl/man1; do
    zgrep -q "^\.I /usr/share/applications/$id\.desktop\$" "$share/man/$page/fragmetto.1.gz" &&
      ! zgrep -q '/usr/local' "$share/man/$page/fragmetto.1.gz" && pass "the manual page in $page names /usr/share/applications" ||
      fail "the manual page in $page does not name the installed desktop entry"
  done
  file -b "$share/icons/hicolor/48x48/apps/$id.png" | grep -q '^PNG image data, 48 x 48' || fail "the 48 x 48 icon is no 48 x 48 PNG"

  desktop-file-validate "$share/applications/$id.desktop" >"$work/validate.log" 2>&1 && [[ ! -s $work/validate.log ]] &&
    pass "desktop-file-validate" || { cat "$work/validate.log"; fail "desktop-file-validate"; }
  grep -qx 'Exec=fragmetto %f' "$share/applications/$id.desktop" && grep -qx "Icon=$id" "$share/applications/$id.desktop" &&
    grep -qx "MimeType=$type;" "$share/applications/$id.desktop" && grep -q '^Comment=[A-Z]' "$share/applications/$id.desktop" && grep -q '^Comment\[pl\]=' "$share/applications/$id.desktop" ||
    fail "the desktop entry's Exec, Icon, MimeType or English and Polish comments"

  appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 &&
    pass "appstreamcli validate --no-net" || { cat "$work/appstream.log"; fail "appstreamcli validate"; }

  # Each manual page renders cleanly with its name line, English in man1 and Polish in pl/man1.
  local name
  for page in man1/fragmetto.1.gz:'fragmetto - cut a file into numbered parts' \
    pl/man1/fragmetto.1.gz:'fragmetto - dzieli plik na numerowane części' \
    man1/fragmetto-cli.1.gz:'fragmetto-cli - split a file into numbered parts' \
    pl/man1/fragmetto-cli.1.gz:'fragmetto-cli - dzieli plik na numerowane części'; do
    name=${page#*:} page=${page%%:*}
    MANWIDTH=80 man --warnings -E UTF-8 -l "$share/man/$page" >"$work/man.txt" 2>"$work/man.log"
    # (a justified line may hold two blanks between words)
    if [[ -s $work/man.log ]] || ! tr -s ' ' <"$work/man.txt" | grep -q "$name"; then
      cat "$work/man.log"; fail "the manual page $page does not render cleanly with its name line"
    else
      pass "man -l $page ($(wc -l <"$work/man.txt") lines)"
    fi
  done
  # man shows the page of the user's language: Polish under a Polish locale, else English. (man
  # looks into the folders of a language in MANPATH's folders, not in those of -M.)
  local locale expected
  for locale in C en_US.UTF-8 pl_PL.UTF-8; do
    if [[ $locale != C ]] && ! locale -a | grep -qix "${locale%.UTF-8}.utf8"; then
      echo "the locale $locale is not installed here (locale -a): man is not tried under it"
      continue
    fi
    expected=$share/man/man1
    [[ $locale == pl_* ]] && expected=$share/man/pl/man1
    for name in fragmetto fragmetto-cli; do
      page=$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=$locale MANPATH="$share/man" man -w "$name" 2>&1)
      [[ $page == "$expected/$name.1.gz" ]] && pass "man -w $name under LANG=$locale: ${page#"$share/"}" ||
        fail "man -w $name under LANG=$locale gives $page, not $expected/$name.1.gz"
    done
  done

  # The database a desktop builds from the package's MIME file; a user with nothing of their own.
  update-mime-database "$share/mime"
  mkdir -p "$work/home"
  printf 'first part' >"$work/home/film.avi.001"
  local found
  found=$(env -i PATH="$PATH" HOME="$work/home" XDG_DATA_DIRS="$share:/usr/share" xdg-mime query filetype "$work/home/film.avi.001")
  [[ $found == "$type" ]] && pass "xdg-mime query filetype film.avi.001: $found" || fail "xdg-mime query filetype gives '$found'"
  grep -q '<comment>Files to join</comment>' "$share/mime/$type.xml" && grep -q '<comment xml:lang="pl">Pliki do połączenia</comment>' "$share/mime/$type.xml" ||
    fail "the type has no English and Polish comments"
}

association() {  # [--no-user-copies]
  [[ -x $here/../e2e/session.sh ]] || skip "no session script"
  update-mime-database "$share/mime"
  command -v update-desktop-database >/dev/null && update-desktop-database "$share/applications" >/dev/null 2>&1
  # As installed: the program's folder on the PATH, the package's share among the data folders.
  PATH="$root/usr/bin:$PATH" XDG_DATA_DIRS="$share:/usr/share" \
    "$here/../e2e/session.sh" /usr/bin/python3 "$here/association.py" "$root/usr/bin/fragmetto" "$id" "$type" "$@"
  local code=$?
  ((code == 77)) && exit 77
  ((code == 0)) || status=1
}

case $mode in
  contents) contents ;;
  association) association ;;
  installed-association) association --no-user-copies ;;
  *) echo "usage: $0 contents|association|installed-association BUILD_FOLDER" >&2; exit 2 ;;
esac
exit $status
