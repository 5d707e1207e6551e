#!/bin/bash
# Follows the README's Install section on this clone, as a user would: runs its commands that
# build the Debian packages, installs the command line's package alone (fragmetto-cli), checks it
# there (a split and a join, no Qt library loaded), removes it; installs the window's package alone
# and checks it; installs both, checks both with lintian and the installed programs from /usr/bin,
# and removes both with the section's removal commands.
#
#   tests/package/readme_install.sh README.md
#
# The section's code blocks are found by what they do: the first builds; the one that installs
# ./fragmetto-cli_*.deb, the one that installs ./fragmetto_*.deb, and the last, which removes
# fragmetto-cli on one line and fragmetto on another. The commands run exactly as written, from the
# repository's root, answered "yes" where apt asks (no one is there to answer). The README says that
# apt-get runs as root or with sudo: without root, apt-get runs with sudo here.
# Needs root or sudo: without them it says so and checks nothing (exit code 77). A machine that
# has Fragmetto installed already keeps it: the check is skipped there too, except in CI.
set -euo pipefail
readme=$(realpath "$1")
cd "$(dirname "$readme")"

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# The code blocks of the section "## Install", one file each.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v folder="$work" '
  /^## / { inside = ($0 == "## Install") }
  inside && /^```/ { if (block) { block = 0 } else { block = 1; count++ } next }
  inside && block { print > (folder "/block" count) }
' "$readme"
blocks=("$work"/block*)
((${#blocks[@]} >= 4)) ||
  fail "the README's Install section has ${#blocks[@]} code blocks, not one that builds, two that install and one that removes"
build=${blocks[0]}
remove=${blocks[-1]}
install_cli=$(grep -l 'apt-get install \./fragmetto-cli_[^ ]*\.deb' "${blocks[@]:1}" | head -n 1) ||
  fail "no code block installs ./fragmetto-cli_*.deb"
install_window=$(grep -l 'apt-get install \./fragmetto_[^ ]*\.deb' "${blocks[@]:1}" | head -n 1) ||
  fail "no code block installs ./fragmetto_*.deb"
grep 'apt-get remove' "$remove" | grep -w 'fragmetto-cli' >"$work/remove-cli" || fail "the last code block does not remove fragmetto-cli"
grep 'apt-get remove' "$remove" | grep -v 'fragmetto-cli' | grep -w 'fragmetto' >"$work/remove-window" ||
  fail "the last code block does not remove fragmetto on a line of its own"
for block in build install_cli install_window remove; do
  echo "$block, as the README says:"; sed 's/^/  /' "${!block}"
done

sudo=sudo
if ! command -v sudo >/dev/null; then
  ((EUID == 0)) || skip "neither root nor sudo: the packages cannot be installed"
  sudo=
elif ((EUID != 0)) && ! sudo -n true 2>/dev/null; then
  skip "sudo asks for a password: the packages cannot be installed unattended"
fi
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for package in fragmetto fragmetto-cli; do
  if installed $package; then
    [[ ${CI:-} == true ]] || skip "$package is installed on this machine already; it is left as it is"
    # In CI, an installation left behind would hide the one under test.
    ${sudo:-} apt-get remove -y $package
  fi
done

# Runs a block's commands in one shell that stops at the first failure; apt-get as root, or with
# sudo.
run_block() {
  local script=$work/script
  {
    echo 'set -euo pipefail'
    [[ -z $sudo || $EUID == 0 ]] || echo 'apt-get() { sudo apt-get "$@"; }  # not root: with sudo, as the README says'
    cat "$1"
  } >"$script"
  APT_CONFIG=$work/apt.conf DEBIAN_FRONTEND=noninteractive bash "$script"
}
# apt's own configuration, with "yes" to its questions.
{
  [[ -f /etc/apt/apt.conf ]] && cat /etc/apt/apt.conf
  echo 'APT::Get::Assume-Yes "true";'
} >"$work/apt.conf"

status=0
check() {  # DESCRIPTION EXPECTED COMMAND...
  local description=$1 expected=$2 got
  shift 2
  if got=$("$@" 2>&1) && [[ $got == "$expected" ]]; then
    echo "ok - $description: $got"
  else
    echo "FAIL: $description: '$got', expected '$expected'"
    status=1
  fi
}
# Exactly the packages named are installed, in the version just built.
only_installed() {  # PACKAGE...
  local package wanted
  for package in fragmetto fragmetto-cli; do
    wanted=0
    [[ " $* " == *" $package "* ]] && wanted=1
    if ((wanted)) && ! installed $package; then
      fail "$package is not installed"
    elif ((!wanted)) && installed $package; then
      fail "$package is installed, though only '$*' should be"
    fi
  done
  for package in "$@"; do
    [[ $(dpkg-query -W -f='${Version}' $package) == "$version" ]] || fail "another version of $package is installed"
  done
  echo "ok - installed: ${*:-none}"
}

run_block "$build"

cli_package=$(grep -o '\./fragmetto-cli_[^ ]*\.deb' "$install_cli" | head -n 1)
window_package=$(grep -o '\./fragmetto_[^ ]*\.deb' "$install_window" | head -n 1)
[[ -f $cli_package && -f $window_package ]] ||
  fail "the install commands name packages that the build did not make: '$cli_package', '$window_package'"
version=$(dpkg-deb -f "$window_package" Version)

# The command line alone, as on a server: it splits and joins, and loads no Qt library.
run_block "$install_cli"
only_installed fragmetto-cli
check "fragmetto-cli --version from /usr/bin" "fragmetto-cli $version" env -i PATH=/usr/bin:/bin fragmetto-cli --version
check "the libraries fragmetto-cli loads: none of Qt" "" bash -c 'ldd /usr/bin/fragmetto-cli | grep -i qt || true'
# What a machine without Qt would have to install for it: its dependencies, followed to the end.
check "fragmetto-cli's dependencies, followed to the end: none of Qt" "" bash -c \
  'apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances fragmetto-cli |
     grep -i "depends:.*qt" || true'
mkdir "$work/parts"
head -c 300000 /dev/urandom >"$work/parts/film.avi"
check "fragmetto-cli split -n 3" "" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 fragmetto-cli split "$work/parts/film.avi" -n 3 -q
check "the parts" "film.avi film.avi.001 film.avi.002 film.avi.003" bash -c "cd '$work/parts' && echo *"
check "fragmetto-cli join" "" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 fragmetto-cli join "$work/parts/film.avi.001" \
  -o "$work/joined" -q
check "the joined file is the source" "" cmp "$work/parts/film.avi" "$work/joined"
# Its language, from the catalogues it installed: English where the locale asks for it (generated
# or not), the designed Polish under the C locale.
check "fragmetto-cli under LANG=C" "fragmetto-cli: Nieznane polecenie \"cut\" (split, join albo plan)." bash -c \
  'env -i PATH=/usr/bin:/bin LANG=C fragmetto-cli cut 2>&1 | head -n 1'
check "fragmetto-cli under LANG=en_US.UTF-8" "fragmetto-cli: Unknown command \"cut\" (split, join or plan)." bash -c \
  'env -i PATH=/usr/bin:/bin LANG=en_US.UTF-8 fragmetto-cli cut 2>&1 | head -n 1'
run_block "$work/remove-cli"
only_installed
[[ ! -e /usr/bin/fragmetto-cli ]] || fail "/usr/bin/fragmetto-cli is still there"
echo "ok - fragmetto-cli removed"

# The window alone, then both.
run_block "$install_window"
only_installed fragmetto
check "fragmetto --version from /usr/bin" "Fragmetto $version" env -i PATH=/usr/bin:/bin fragmetto --version
run_block "$install_cli"
only_installed fragmetto fragmetto-cli
check "fragmetto-cli --version from /usr/bin" "fragmetto-cli $version" env -i PATH=/usr/bin:/bin fragmetto-cli --version
check "the programs' path" "/usr/bin/fragmetto /usr/bin/fragmetto-cli" \
  bash -c 'echo $(command -v fragmetto) $(command -v fragmetto-cli)'
# The installed programs read no variable of the tests.
for name in fragmetto fragmetto-cli; do
  check "strings /usr/bin/$name: no FRAGMETTO_TEST" 0 bash -c "strings /usr/bin/$name | grep -c FRAGMETTO_TEST || true"
done
# The manual pages in English, and in Polish where the user's locale is Polish.
for name in fragmetto fragmetto-cli; do
  check "man -w $name" /usr/share/man/man1/$name.1.gz env -u LANGUAGE LC_ALL=C man -w $name
  if locale -a | grep -qix pl_pl.utf8; then
    check "man -w $name under pl_PL.UTF-8" /usr/share/man/pl/man1/$name.1.gz env -u LANGUAGE LC_ALL=pl_PL.UTF-8 man -w $name
  else
    echo "the locale pl_PL.UTF-8 is not installed here (locale -a): the Polish manual pages are not looked for"
  fi
done

# Debian's own checks on each package: no error and no warning; informational tags are listed.
if command -v lintian >/dev/null; then
  for package in "$cli_package" "$window_package"; do
    lintian --display-info --pedantic --fail-on error,warning "$package" >"$work/lintian.log" 2>&1 && lintian_ok=1 || lintian_ok=0
    sed -i '/^running with root privileges/d' "$work/lintian.log"
    if ((lintian_ok)); then
      echo "ok - lintian $package: no error and no warning$([[ -s $work/lintian.log ]] && echo ', notes:')"
      sed 's/^/  /' "$work/lintian.log"
    else
      echo "FAIL: lintian $package:"; cat "$work/lintian.log"; status=1
    fi
  done
else
  echo "FAIL: lintian is not installed (tools/install-packages.sh --tests installs it)"; status=1
fi

run_block "$remove"
only_installed
[[ ! -e /usr/bin/fragmetto && ! -e /usr/bin/fragmetto-cli ]] || fail "the programs are still in /usr/bin"
echo "ok - removed"
exit $status
