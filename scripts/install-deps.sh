#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing, benchmarking and running Twinlex need.
# Idempotent: does nothing when all are present; runs apt-get update only when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # twinlex-cli's manual page, made from its --help (without it the build skips the page)
  help2man
  # running: fonts for every script and emoji of samples/ (the package depends on them too)
  fonts-wqy-microhei fonts-symbola
  # tests, benchmarks, fuzzing
  # the Unicode compare keys (case folding, normal forms, White_Space), and the tables the Windows
  # build generates from it
  libicu-dev
  # the key patterns (RE2: linear time on any pattern)
  libre2-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-14-dev
  # rendering the manual page; the completion's generic completer
  man-db bash-completion
  # GUI tests on a real X server, the clipboard peer, screenshots
  xvfb xauth xclip x11-utils imagemagick fonts-dejavu-core
  # validating the desktop entry and the AppStream metainfo; the fonts test
  desktop-file-utils appstream fontconfig
  # making the Debian package (dpkg-shlibdeps) and checking it
  dpkg-dev lintian
  # peers of the command-line benchmark
  python3 gawk coreutils time
  # the Windows suite: the cross compiler (posix threads, for std::thread) and wine to run it
  g++-mingw-w64-x86-64-posix wine wine64
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root, or install sudo" >&2; exit 1; }
  sudo_cmd=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
