#!/bin/bash
# Follows the README's Install section on this clone, as a user would: runs the commands of its
# first code block (build the Debian package, install it), checks the package with lintian and the
# installed programs from /usr/bin, then runs the commands of its last code block (remove it).
#
#   tests/package/readme_install.sh README.md
#
# The commands run exactly as written, from the repository's root, answered "yes" where apt asks
# (no one is there to answer); `sudo` is dropped only where this runs as root and there is no sudo.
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
((${#blocks[@]} >= 2)) || fail "the README's Install section has ${#blocks[@]} code blocks, not one that installs and one that removes"
install=${blocks[0]}
remove=${blocks[-1]}
echo "Install, as the README says:"; sed 's/^/  /' "$install"
echo "Remove, as the README says:"; sed 's/^/  /' "$remove"

sudo=sudo
if ! command -v sudo >/dev/null; then
  ((EUID == 0)) || skip "neither root nor sudo: the package cannot be installed"
  sudo=
elif ((EUID != 0)) && ! sudo -n true 2>/dev/null; then
  skip "sudo asks for a password: the package cannot be installed unattended"
fi
installed() { dpkg-query -W -f='${Status}' fragmetto 2>/dev/null | grep -q 'install ok installed'; }
if installed; then
  [[ ${CI:-} == true ]] || skip "Fragmetto is installed on this machine already; it is left as it is"
  # In CI, an installation left behind would hide the one under test.
  ${sudo:-} apt-get remove -y fragmetto
fi

# Runs a block's commands in one shell that stops at the first failure.
run_block() {
  local script=$work/script
  {
    echo 'set -euo pipefail'
    [[ -n $sudo ]] || echo 'sudo() { "$@"; }  # root, and no sudo here'
    cat "$1"
  } >"$script"
  APT_CONFIG=$work/apt.conf DEBIAN_FRONTEND=noninteractive bash "$script"
}
# apt's own configuration, with "yes" to its questions.
{
  [[ -f /etc/apt/apt.conf ]] && cat /etc/apt/apt.conf
  echo 'APT::Get::Assume-Yes "true";'
} >"$work/apt.conf"

run_block "$install"

package=$(grep -o '\./fragmetto_[^ ]*\.deb' "$install" | head -n 1)
[[ -n $package && -f $package ]] || fail "the install commands name no package that they made: '$package'"
installed || fail "fragmetto is not installed"
[[ $(dpkg-query -W -f='${Version}' fragmetto) == "$(dpkg-deb -f "$package" Version)" ]] || fail "another version is installed"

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
version=$(dpkg-deb -f "$package" Version)
check "fragmetto --version from /usr/bin" "Fragmetto $version" env -i PATH=/usr/bin:/bin fragmetto --version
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

# Debian's own checks: no error and no warning; informational tags are listed.
if command -v lintian >/dev/null; then
  lintian --display-info --pedantic --fail-on error,warning "$package" >"$work/lintian.log" 2>&1 && lintian_ok=1 || lintian_ok=0
  sed -i '/^running with root privileges/d' "$work/lintian.log"
  if ((lintian_ok)); then
    echo "ok - lintian: no error and no warning$([[ -s $work/lintian.log ]] && echo ', notes:')"
    sed 's/^/  /' "$work/lintian.log"
  else
    echo "FAIL: lintian:"; cat "$work/lintian.log"; status=1
  fi
else
  echo "FAIL: lintian is not installed (tools/install-packages.sh --tests installs it)"; status=1
fi

run_block "$remove"
! installed || fail "fragmetto is still installed"
[[ ! -e /usr/bin/fragmetto && ! -e /usr/bin/fragmetto-cli ]] || fail "the programs are still in /usr/bin"
echo "ok - removed"
exit $status
