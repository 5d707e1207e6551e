#!/bin/bash
# Builds the Debian packages from a build folder with CPack, fragmetto-cli (the command line) and
# fragmetto (the window), unpacks them (dpkg-deb -x), each into a temporary root of its own and
# both into a third one, and checks them there, as a server or a desktop would see them once
# installed:
#
#   package_test.sh contents BUILD_FOLDER      the control fields (the command line's package
#                                              depends on no Qt, neither package on the other), no
#                                              file in both packages, both programs, the desktop
#                                              entry, the AppStream files, the manual pages
#                                              (English, and Polish in pl/man1), the changelog and
#                                              copyright files of each package, the day of the
#                                              release, the MIME type of a .001 file and its
#                                              descriptions, and the same bytes from a second build
#   package_test.sh lintian BUILD_FOLDER       Debian's own checks on both packages: no error and
#                                              no warning
#   package_test.sh association BUILD_FOLDER   the settings window's button, pressed in the unpacked
#                                              program, makes its desktop entry the default for .001
#                                              files
#   package_test.sh installed-association BUILD_FOLDER
#                                              ... and writes no user copies of the installed files
#   package_test.sh written-association BUILD_FOLDER
#                                              the build's program (not installed) writes user
#                                              copies that are the package's desktop entry and MIME
#                                              package, the entry naming that program
#
# Exit code 77 (skip) when a tool is missing.
set -uo pipefail
mode=$1
build=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
id=org.example.fragmetto
type=application/x-fragmetto
changelog=$here/../../packaging/changelog

skip() { echo "SKIP: $*"; exit 77; }
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file strings desktop-file-validate appstreamcli man update-mime-database xdg-mime; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/fragmetto-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
pass() { echo "ok - $*"; }

# The packages' timestamps are the day of the release, as tools/package.sh makes them.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -STimestamp)
export SOURCE_DATE_EPOCH
umask 022
architecture=$(dpkg --print-architecture)
make_packages() {  # FOLDER
  (cd "$build" && cpack -G DEB -B "$1" >"$1.log" 2>&1) || { cat "$1.log"; echo "FAIL: cpack"; exit 1; }
  local package
  for package in fragmetto-cli fragmetto; do
    [[ -f $1/${package}_1.2.3_$architecture.deb ]] || { ls "$1"; echo "FAIL: no ${package}_1.2.3_$architecture.deb"; exit 1; }
  done
}
make_packages "$work/out"
cli_deb=$work/out/fragmetto-cli_1.2.3_$architecture.deb
deb=$work/out/fragmetto_1.2.3_$architecture.deb
cli_root=$work/cli-root
window_root=$work/window-root
root=$work/root  # both packages, as a desktop that installed both has them
dpkg-deb -x "$cli_deb" "$cli_root"
dpkg-deb -x "$deb" "$window_root"
dpkg-deb -x "$cli_deb" "$root"
dpkg-deb -x "$deb" "$root"
share=$root/usr/share

contents() {
  local field depends recommends package
  # Each package by itself: its name, version and fields.
  for package in "$cli_deb":fragmetto-cli "$deb":fragmetto; do
    field=${package##*:} package=${package%:*}
    [[ $(dpkg-deb -f "$package" Package) == "$field" && $(dpkg-deb -f "$package" Version) == 1.2.3 ]] && pass "package $field 1.2.3" ||
      fail "package $(dpkg-deb -f "$package" Package) $(dpkg-deb -f "$package" Version)"
    [[ $(dpkg-deb -f "$package" Section) == utils && $(dpkg-deb -f "$package" Maintainer) == "Zespół Fragmetto <fragmetto@example.org>" ]] ||
      fail "$field: section or maintainer: $(dpkg-deb -f "$package" Section), $(dpkg-deb -f "$package" Maintainer)"
    # What each program is, in English, speaking both languages.
    dpkg-deb -f "$package" Description >"$work/description"
    grep -qi 'Polish interface' "$work/description" && fail "$field's description still speaks of a Polish interface"
    grep -q 'speaks Polish and English' "$work/description" || fail "$field's description does not say that it speaks Polish and English"
    [[ $(head -n 1 "$work/description") != *CMake* ]] || fail "$field's summary is CPack's default: $(head -n 1 "$work/description")"
  done

  # The command line depends on no Qt (only on what dpkg-shlibdeps finds in it, the C library and
  # zlib, and on OpenSSL's libcrypto, which it opens when it computes a digest), and neither
  # package on the other.
  depends=$(dpkg-deb -f "$cli_deb" Depends)
  for field in libc6 libssl3 zlib1g; do
    [[ $depends == *"$field"* ]] || fail "fragmetto-cli: Depends lacks $field: $depends"
  done
  [[ ${depends,,} != *qt* && ${depends} != *fragmetto* ]] && pass "fragmetto-cli Depends: $depends" ||
    fail "fragmetto-cli depends on Qt or on the window: $depends"
  [[ -z $(dpkg-deb -f "$cli_deb" Recommends) ]] || fail "fragmetto-cli recommends $(dpkg-deb -f "$cli_deb" Recommends)"
  if readelf -d "$cli_root/usr/bin/fragmetto-cli" | grep NEEDED >"$work/needed" && ! grep -qi qt "$work/needed"; then
    pass "fragmetto-cli links no Qt: $(sed 's/.*\[\(.*\)\]/\1/' "$work/needed" | tr '\n' ' ')"
  else
    cat "$work/needed"; fail "fragmetto-cli links Qt"
  fi
  depends=$(dpkg-deb -f "$deb" Depends)
  for field in libqt6widgets6 libqt6svg6 libc6 qt6-qpa-plugins libssl3; do
    [[ $depends == *"$field"* ]] || fail "fragmetto: Depends lacks $field: $depends"
  done
  [[ $depends != *fragmetto-cli* ]] || fail "fragmetto depends on fragmetto-cli, which it never runs: $depends"
  recommends=$(dpkg-deb -f "$deb" Recommends)
  [[ $recommends == "qt6-wayland, qt6-translations-l10n, fonts-liberation, fonts-dejavu-core" ]] || fail "Recommends: $recommends"
  [[ $(dpkg-deb -f "$deb" Suggests) == fragmetto-cli ]] || fail "fragmetto suggests '$(dpkg-deb -f "$deb" Suggests)', not fragmetto-cli"
  pass "fragmetto Depends: $depends"
  # The window's package names the command line's, where a user looks for it.
  [[ $(dpkg-deb -f "$deb" Description) == *fragmetto-cli* ]] || fail "the window's description does not name fragmetto-cli"

  # No file is in both packages (dpkg would refuse the second), and each has its own.
  dpkg-deb --fsys-tarfile "$cli_deb" | tar -t | grep -v '/$' | sort >"$work/cli.files"
  dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort >"$work/window.files"
  comm -12 "$work/cli.files" "$work/window.files" >"$work/both.files"
  [[ ! -s $work/both.files ]] && pass "no file in both packages ($(wc -l <"$work/cli.files") and $(wc -l <"$work/window.files") files)" ||
    { cat "$work/both.files"; fail "files in both packages"; }

  [[ $("$window_root/usr/bin/fragmetto" --version) == "Fragmetto 1.2.3" ]] && pass "fragmetto --version" || fail "fragmetto --version"
  [[ $("$cli_root/usr/bin/fragmetto-cli" --version) == "fragmetto-cli 1.2.3" ]] && pass "fragmetto-cli --version" ||
    fail "fragmetto-cli --version"
  # Nothing of the tests is in the programs: they read no FRAGMETTO_TEST_* variable (the tests
  # run their own copies, fragmetto-slow and fragmetto-cli-slow, for that).
  strings "$window_root/usr/bin/fragmetto" | grep -q FRAGMETTO_TEST && fail "fragmetto names a FRAGMETTO_TEST variable" ||
    pass "fragmetto names no FRAGMETTO_TEST variable"
  strings "$cli_root/usr/bin/fragmetto-cli" | grep -q FRAGMETTO_TEST && fail "fragmetto-cli names a FRAGMETTO_TEST variable" ||
    pass "fragmetto-cli names no FRAGMETTO_TEST variable"
  local file
  for file in bin/fragmetto-cli share/man/man1/fragmetto-cli.1.gz share/man/pl/man1/fragmetto-cli.1.gz \
    share/bash-completion/completions/fragmetto-cli share/metainfo/$id.cli.metainfo.xml \
    share/doc/fragmetto-cli/copyright share/doc/fragmetto-cli/changelog.gz share/locale/en/LC_MESSAGES/fragmetto.mo; do
    [[ -s $cli_root/usr/$file ]] || fail "the package fragmetto-cli has no $file"
  done
  # The messages' catalogues are fragmetto-cli's; the window carries its own inside.
  [[ ! -e $window_root/usr/share/locale ]] && pass "the catalogues of messages are in fragmetto-cli alone" ||
    fail "the package fragmetto has files under /usr/share/locale"
  for file in bin/fragmetto share/applications/$id.desktop share/icons/hicolor/scalable/apps/$id.svg \
    share/icons/hicolor/48x48/apps/$id.png share/icons/hicolor/256x256/apps/$id.png share/mime/packages/$id.xml \
    share/metainfo/$id.metainfo.xml share/man/man1/fragmetto.1.gz share/man/pl/man1/fragmetto.1.gz \
    share/doc/fragmetto/copyright share/doc/fragmetto/changelog.gz; do
    [[ -s $window_root/usr/$file ]] || fail "the package fragmetto has no $file"
  done
  [[ ! -e $window_root/usr/bin/fragmetto-cli && ! -e $cli_root/usr/bin/fragmetto ]] || fail "a program is in the other's package"

  # Each program is named by its own AppStream file, where a software centre or command-not-found
  # looks for it.
  grep -q '<binary>fragmetto</binary>' "$share/metainfo/$id.metainfo.xml" &&
    ! grep -q '<binary>fragmetto-cli</binary>' "$share/metainfo/$id.metainfo.xml" &&
    grep -q '<binary>fragmetto-cli</binary>' "$share/metainfo/$id.cli.metainfo.xml" &&
    pass "AppStream: the window's file provides fragmetto, the command line's fragmetto-cli" ||
    fail "AppStream does not provide each program from its own package"

  # The day of the release is the changelog's, in the AppStream file and on the manual page; the
  # changelog shipped is the source's; the copyright file is in Debian's machine-readable form.
  local day
  day=$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -SDate)" +%Y-%m-%d)
  grep -q "<release version=\"1.2.3\" date=\"$day\"/>" "$share/metainfo/$id.metainfo.xml" &&
    zgrep -q "^\.TH FRAGMETTO 1 \"$day\"" "$share/man/man1/fragmetto.1.gz" &&
    grep -q "<release version=\"1.2.3\" date=\"$day\"/>" "$share/metainfo/$id.cli.metainfo.xml" &&
    zgrep -q "^\.TH FRAGMETTO 1 \"$day\"" "$share/man/pl/man1/fragmetto.1.gz" && pass "released on $day" ||
    fail "the AppStream release or a manual page's date is not the changelog's $day"
  for package in fragmetto fragmetto-cli; do
    zcmp -s "$share/doc/$package/changelog.gz" "$changelog" || fail "$package's changelog.gz is not packaging/changelog"
    [[ $(head -n 1 "$share/doc/$package/copyright") == 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ]] &&
      grep -qx 'License: Expat' "$share/doc/$package/copyright" || fail "$package's copyright file is not in Debian's format"
  done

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
    grep -qx "MimeType=$type;" "$share/applications/$id.desktop" && grep -qx 'Comment=Dzielenie plików na numerowane części i łączenie ich z powrotem' "$share/applications/$id.desktop" && grep -q '^Comment\[en\]=[A-Z]' "$share/applications/$id.desktop" ||
    fail "the desktop entry's Exec, Icon, MimeType or Polish (untranslated) and English comments"

  for file in $id.metainfo.xml $id.cli.metainfo.xml; do
    appstreamcli validate --no-net "$share/metainfo/$file" >"$work/appstream.log" 2>&1 &&
      pass "appstreamcli validate --no-net $file" || { cat "$work/appstream.log"; fail "appstreamcli validate $file"; }
  done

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
  grep -q '<comment>Pliki do połączenia</comment>' "$share/mime/$type.xml" && grep -q '<comment xml:lang="en">Files to join</comment>' "$share/mime/$type.xml" ||
    fail "the type has no Polish (untranslated) and English comments"

  # A second build of the same files, a moment later, gives the same bytes.
  make_packages "$work/again"
  for package in "$cli_deb" "$deb"; do
    cmp -s "$package" "$work/again/$(basename "$package")" && pass "$(basename "$package") again: the same bytes" ||
      fail "a second build of $(basename "$package") differs"
  done
}

# Debian's own checks, as the README's Install section is checked in CI: no error and no warning;
# informational tags are listed.
run_lintian() {
  command -v lintian >/dev/null || skip "lintian is not installed (tools/install-packages.sh --tests installs it)"
  local package
  for package in "$cli_deb" "$deb"; do
    if lintian --display-info --pedantic --fail-on error,warning "$package" >"$work/lintian.log" 2>&1; then
      sed -i '/^running with root privileges/d' "$work/lintian.log"
      pass "lintian $(basename "$package"): no error and no warning$([[ -s $work/lintian.log ]] && echo ', notes:')"
      sed 's/^/  /' "$work/lintian.log"
    else
      echo "FAIL: lintian $(basename "$package"):"; cat "$work/lintian.log"; status=1
    fi
  done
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

# The build's program, not installed, writes user copies of the desktop entry and the MIME
# package: the package's own files, the entry naming that program.
written_association() {
  [[ -x $here/../e2e/session.sh ]] || skip "no session script"
  local program=$build/app/fragmetto
  [[ -x $program ]] || skip "no program $program in the build folder"
  "$here/../e2e/session.sh" /usr/bin/python3 "$here/association.py" "$program" "$id" "$type" --copies-of "$share"
  local code=$?
  ((code == 77)) && exit 77
  ((code == 0)) || status=1
}

case $mode in
  contents) contents ;;
  lintian) run_lintian ;;
  association) association ;;
  installed-association) association --no-user-copies ;;
  written-association) written_association ;;
  *) echo "usage: $0 contents|lintian|association|installed-association|written-association BUILD_FOLDER" >&2; exit 2 ;;
esac
exit $status
