#!/usr/bin/env bash
# A program folder named by bytes that are not UTF-8 (a Latin-1 "é"): scripts/run makes nothing for
# it and leaves the refusal to the program (here a stand-in, SMSVANTOR_RUN_PROGRAM, that notes it
# was started), and the database tool, asked for such a name, says so instead of "does not exist".
#   RunNotUtf8Test.sh <scripts/run> <build folder>
set -uo pipefail
run_script="$1"
build="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
latin1=$(printf '%s/caf\xe9' "$work")

cat >"$work/program" <<'PROGRAM'
#!/usr/bin/env bash
printf 'started with %s\n' "$*"
exit 7
PROGRAM
chmod +x "$work/program"

output=$(HOME="$work" SMSVANTOR_HOME="$latin1" TELVIO112_HOME="$work/telvio112" BUILD_DIR="$build" \
  SMSVANTOR_RUN_PROGRAM="$work/program" bash "$run_script" DESIGNMODE 2>&1)
rc=$?
[[ $rc == 7 ]] || fail "scripts/run ended with $rc, not the program's 7: $output"
[[ "$output" == "started with DESIGNMODE" ]] || fail "scripts/run said more than the program: $output"
[[ -z "$(ls -A "$work" | grep -v '^program$')" ]] || fail "scripts/run made something: $(ls -A "$work")"

output=$("$build/database/smsvantor-createdb" "$latin1/SMSVantor.db" 2>&1)
rc=$?
[[ $rc == 1 ]] || fail "smsvantor-createdb ended with $rc: $output"
[[ "$output" == *"is not valid UTF-8"* && "$output" != *"does not exist"* ]] || fail "smsvantor-createdb said: $output"
[[ -z "$(ls -A "$work" | grep -v '^program$')" ]] || fail "smsvantor-createdb made something: $(ls -A "$work")"
echo "a folder name that is not UTF-8 is left to the program"
