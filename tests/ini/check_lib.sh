# Shared by the vantrel-ini script tests: a temporary folder removed at exit,
# and check NAME EXPECTED ACTUAL, which reports a difference and marks the run
# failed (the script ends with `exit $failed`).
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

check() {
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    failed=1
  fi
}
