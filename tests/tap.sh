# TAP helpers of the shell test scripts (sourced): `check "what" command...` prints one TAP line
# and shows the command's output when it fails; `expect actual expected` fails showing both when
# they differ; `finish` prints the plan and the counts and exits (non-zero when anything failed).
# A script may raise `skipped` for a check it could not run.
count=0
failures=0
skipped=0
check() {
  local what=$1 output
  shift
  count=$((count + 1))
  if output=$("$@" 2>&1); then
    echo "ok $count - $what"
  else
    echo "not ok $count - $what"
    printf '%s\n' "$output" | sed 's/^/#   /'
    failures=$((failures + 1))
  fi
}
finish() {
  echo "1..$count"
  echo "# pass $((count - failures - skipped))"
  echo "# fail $failures"
  echo "# skipped $skipped"
  [ "$failures" -eq 0 ]
  exit
}
expect() {
  [ "$1" = "$2" ] && return 0
  printf 'expected: %s\nactual:   %s\n' "$2" "$1"
  return 1
}
