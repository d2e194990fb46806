#!/usr/bin/env bash
# Installs the Debian packages that are missing, in two sets:
#   deps.sh run    building and running the programs
#   deps.sh test   also the tests, the fuzz targets, the benchmarks and the package check
# Safe to run again; does nothing when all are there. Uses `sudo -n` when
# not root, and waits for another package manager to let go of its lock.
set -euo pipefail

run_packages=(
  cmake make g++ pkg-config
  libcairo2-dev libfontconfig-dev fontconfig fonts-dejavu-core
  libncurses-dev
  libarchive-dev
  tmux
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  faketime less poppler-utils whiptail
  cups cups-client cups-bsd
  dpkg-dev debhelper git lintian man-db groff-base file python3 ncurses-bin
  dosfstools mtools libarchive-tools xorriso p7zip-full unzip
  strace time valgrind
  locales screen
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "deps: missing packages: ${missing[*]}" >&2
    echo "deps: run as root, or with sudo that needs no password, to install them:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo -n)
fi

# The tests start a CUPS daemon of their own; installing the package must not
# leave the system's daemon running or enabled where it was not before.
cups_before=0
installed cups && cups_before=1

echo "Installing: ${missing[*]}"
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -q -y)
"${sudo[@]}" "${apt[@]}" update -qq
"${sudo[@]}" "${apt[@]}" install --no-install-recommends "${missing[@]}" >/dev/null

if [ "$cups_before" -eq 0 ] && installed cups; then
  if command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
    "${sudo[@]}" systemctl disable --now --quiet cups.service cups.socket cups.path 2>/dev/null || true
  elif [ -x /etc/init.d/cups ]; then
    "${sudo[@]}" /etc/init.d/cups stop >/dev/null 2>&1 || true
    "${sudo[@]}" update-rc.d cups disable >/dev/null 2>&1 || true
  fi
fi
