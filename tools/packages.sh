#!/usr/bin/env bash
# The Debian and Ubuntu packages FOLVANE needs, in one place, and their
# install: only what is missing is installed, as root with apt-get, as any
# other user through sudo. Where neither works the script names the
# apt-get line to run and stops with status 1.
#
#   bash tools/packages.sh GROUP...
#
# The groups:
#   build    building the program and reading its manual page
#   tests    the whole test suite (build, GoogleTest, tmux, and the
#            manual page and package checks)
#   checks   the other CI checks: git and clang-format for the formatting
#            check, clang and its runtime for the fuzzers
#   bench    the benchmarks and their instruction counts
#   windows  the Windows cross build and its tests under wine
#   all      every group
set -euo pipefail

packages_of() {
  case $1 in
  build) echo g++ make cmake man-db ;;
  tests) echo "$(packages_of build) libgtest-dev tmux groff lintian dpkg-dev file" ;;
  checks) echo git clang-format clang libclang-rt-14-dev ;;
  bench) echo "$(packages_of build) libbenchmark-dev time valgrind" ;;
  windows) echo "$(packages_of build) g++-mingw-w64-x86-64-posix wine wine64 groff" ;;
  all) echo "$(packages_of tests) $(packages_of checks) $(packages_of bench) $(packages_of windows)" ;;
  *) return 1 ;;
  esac
}

if [ $# = 0 ]; then
  echo "usage: bash tools/packages.sh build|tests|checks|bench|windows|all ..." >&2
  exit 2
fi
wanted=()
for group in "$@"; do
  if ! list=$(packages_of "$group"); then
    echo "packages: no group \"$group\" (build, tests, checks, bench, windows, all)" >&2
    exit 2
  fi
  for package in $list; do
    case " ${wanted[*]} " in *" $package "*) ;; *) wanted+=("$package") ;; esac
  done
done

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
if [ ${#missing[@]} = 0 ]; then
  echo "packages: all installed (${wanted[*]})"
  exit 0
fi

line="apt-get update && apt-get install -y ${missing[*]}"
stop() {
  echo "packages: $1" >&2
  echo "packages: install them as root, then run this command again:" >&2
  echo "  $line" >&2
  exit 1
}
if ! command -v apt-get >/dev/null; then
  stop "no apt-get here; FOLVANE needs: ${missing[*]}"
fi
if [ "$(id -u)" = 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  stop "missing ${missing[*]}, and you are not root and have no sudo"
fi
echo "packages: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null ||
  ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" </dev/null; then
  stop "apt-get could not install ${missing[*]}"
fi
