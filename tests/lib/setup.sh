# The set-up that every bash test of the program shares: the program and
# the source tree by their absolute paths, a work folder removed on exit,
# fail() with the failure count, and the last line of the test. Sourced
# with the test's name and the test's own arguments (the program and the
# source tree, as CTest passes them):
#   source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh" file_locks "$@"
# KEEP_WORK=1 keeps the work folder for a look afterwards. A script adds
# its own steps to the clean-up with at_exit.
test_name=$1
folvane=$(realpath "$2")
source_dir=$(realpath "$3")

work=$(mktemp -d)
exit_steps=()
# Runs the command (one word list) on exit, before the work folder goes.
at_exit() { exit_steps+=("$*"); }
cleanup() {
  local step
  for step in "${exit_steps[@]}"; do eval "$step" || true; done
  if [ -n "${KEEP_WORK:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

failures=0
# Reports a failure of the current case (where there is one) and counts it.
fail() {
  echo "$test_name: ${case_name:+$case_name: }$*" >&2
  failures=$((failures + 1))
}

# The test's last line: $1 when nothing failed; otherwise the number of
# failures (and $2, what they were among, when given) on standard error,
# and the test fails.
end_test() {
  if [ "$failures" -gt 0 ]; then
    echo "$test_name: $failures failure(s)${2:+ in $2}" >&2
    exit 1
  fi
  echo "$test_name: $1"
}
