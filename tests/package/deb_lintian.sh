#!/usr/bin/env bash
# Makes the Debian package of the build folder BUILD (cpack -G DEB, into a
# folder of its own) and checks it with lintian: no error and no warning
# may be reported, and the package holds the stripped program, the
# compressed manual page and the copyright file, in Debian's
# machine-readable form under the Apache License 2.0. Exit 77 (skipped)
# when lintian or dpkg-deb is missing.
#   bash tests/package/deb_lintian.sh BUILD
set -euo pipefail
build=$1
for tool in lintian dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (Debian package ${tool/dpkg-deb/dpkg}): skipped"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/folvane_*.deb)

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/folvane ./usr/share/man/man1/folvane.1.gz \
  ./usr/share/doc/folvane/copyright ./usr/share/doc/folvane/changelog.gz; do
  if ! grep -q " $file\$" <<<"$contents"; then
    echo "the package holds no $file:"
    echo "$contents"
    exit 1
  fi
done
dpkg-deb -x "$deb" "$work/root"
if command -v file >/dev/null && ! file "$work/root/usr/bin/folvane" | grep -q ', stripped'; then
  echo "the packaged program is not stripped: $(file "$work/root/usr/bin/folvane")"
  exit 1
fi


copyright=$work/root/usr/share/doc/folvane/copyright
if ! head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  ! grep -qx 'License: Apache-2.0' "$copyright" ||
  ! grep -q '/usr/share/common-licenses/Apache-2.0' "$copyright"; then
  echo "the copyright file is not the machine-readable one under the Apache License 2.0:"
  cat "$copyright"
  exit 1
fi

# lintian exits 2 on an error, and 1 with --fail-on warning on a warning;
# either fails the check.
set +e
report=$(lintian --fail-on error,warning "$deb" 2>&1)
status=$?
set -e
echo "$report"
if [ "$status" != 0 ] || grep -qE '^(E|W): ' <<<"$report"; then
  echo "lintian reports errors or warnings on $(basename "$deb")"
  exit 1
fi
echo "$(basename "$deb"): no lintian errors or warnings"
