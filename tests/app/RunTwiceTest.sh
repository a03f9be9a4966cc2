#!/usr/bin/env bash
# scripts/run twice on one account: the second run, started while the first one's program is
# open, uses the gateway simulator the first one started; the hosts files keep naming it, it
# still answers when the second run's program has closed, and it stops with the first run. And
# when the first run ends before the second one, the second run's simulator, which waited for the
# folder, takes it over: the hosts files name it and it stops with the second run. The program is a stand-in (SMSVANTOR_RUN_PROGRAM) that notes the hosts file it found
# and stays until it is told to end.
#   RunTwiceTest.sh <scripts/run> <build folder>
set -uo pipefail
run_script="$1"
build="$2"
work=$(mktemp -d)
pids=()
cleanup() {
  for id in 1 2 3 4; do : >"$work/end-$id"; done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for log in "$work"/run*.log; do [[ -f "$log" ]] && { echo "--- $log"; cat "$log"; }; done
  exit 1
}
# Waits up to a minute for a file to appear.
wait_for() {
  for _ in $(seq 600); do [[ -e "$1" ]] && return 0; sleep 0.1; done
  return 1
}
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
hosts_port() { sed -n '1s/^127\.0\.0\.1:\([0-9]*\).*/\1/p' "$SMSVANTOR_HOME/smshosts01.txt"; }
# Waits up to 30 s for a port to stop answering.
stops() {
  for _ in $(seq 300); do
    answers "$1" || return 0
    sleep 0.1
  done
  return 1
}

# Tells a run's program to end, waits for the run, and checks that it ended well and that its
# simulator, on the port given, stops with it.
#   ends_with_its_simulator <run id> <the run's ordinal, for messages> <run pid> <port>
ends_with_its_simulator() {
  : >"$work/end-$1"
  wait "$3"
  local rc=$?
  pids=()
  [[ $rc == 0 ]] || fail "the $2 run ended with $rc"
  stops "$4" || fail "the $2 run's simulator still answers on $4 after the run ended"
}

cat >"$work/program" <<'PROGRAM'
#!/usr/bin/env bash
cp "$SMSVANTOR_HOME/smshosts01.txt" "$WORK/seen-$RUN_ID"
: >"$WORK/started-$RUN_ID"
for _ in $(seq 1200); do [[ -e "$WORK/end-$RUN_ID" ]] && exit 0; sleep 0.1; done
exit 1
PROGRAM
chmod +x "$work/program"

export HOME="$work/home" SMSVANTOR_HOME="$work/home/SMSVantor" TELVIO112_HOME="$work/home/telvio112"
export BUILD_DIR="$build" SMSVANTOR_RUN_PROGRAM="$work/program" WORK="$work"
unset XDG_DATA_HOME

RUN_ID=1 bash "$run_script" >"$work/run1.log" 2>&1 &
run1=$!
pids+=("$run1")
wait_for "$work/started-1" || fail "the first run did not start its program"
port=$(hosts_port)
[[ -n "$port" ]] || fail "the hosts file names no simulator: $(cat "$SMSVANTOR_HOME/smshosts01.txt")"
answers "$port" || fail "the first run's simulator does not answer on $port"
hosts_before=$(cat "$SMSVANTOR_HOME"/smshosts0*.txt)

: >"$work/end-2"
RUN_ID=2 bash "$run_script" >"$work/run2.log" 2>&1
rc=$?
[[ $rc == 0 ]] || fail "the second run ended with $rc"
[[ -e "$work/started-2" ]] || fail "the second run did not start its program"
cmp -s "$work/seen-1" "$work/seen-2" || fail "the second run's program found other hosts: $(cat "$work/seen-2")"
[[ "$(cat "$SMSVANTOR_HOME"/smshosts0*.txt)" == "$hosts_before" ]] || fail "the second run changed the hosts files"
answers "$port" || fail "the first run's simulator no longer answers on $port after the second run"

ends_with_its_simulator 1 first "$run1" "$port"
grep -q '"format"' "$SMSVANTOR_HOME/gateway-sim-state.json" || fail "no state file"
echo "the second run used the first run's simulator on port $port"

# The first run ends before the second one.
RUN_ID=3 bash "$run_script" >"$work/run3.log" 2>&1 &
run3=$!
pids+=("$run3")
wait_for "$work/started-3" || fail "the third run did not start its program"
port=$(hosts_port)
answers "$port" || fail "the third run's simulator does not answer on $port"
RUN_ID=4 bash "$run_script" >"$work/run4.log" 2>&1 &
run4=$!
pids+=("$run4")
wait_for "$work/started-4" || fail "the fourth run did not start its program"
cmp -s "$work/seen-3" "$work/seen-4" || fail "the fourth run's program found other hosts: $(cat "$work/seen-4")"
: >"$work/end-3"
wait "$run3"
rc=$?
[[ $rc == 0 ]] || fail "the third run ended with $rc"
# The fourth run's simulator points the hosts files at itself once the third one has ended.
taken=""
for _ in $(seq 600); do
  next=$(hosts_port)
  if [[ -n "$next" && "$next" != "$port" ]] && answers "$next"; then taken=1; break; fi
  sleep 0.1
done
[[ -n "$taken" ]] || fail "no simulator took the folder over when the third run ended (hosts: $(hosts_port))"
# The simulator prints its banner once it has written the hosts files, so the banner may follow
# the hosts files by a moment: wait for it.
served=""
for _ in $(seq 600); do
  served=$(grep -n "^press Ctrl+C to stop" "$work/run4.log" | head -1 | cut -d: -f1)
  [[ -n "$served" ]] && break
  sleep 0.1
done
waited=$(grep -n "; waiting for it to end" "$work/run4.log" | head -1 | cut -d: -f1)
[[ -n "$waited" && -n "$served" && $waited -lt $served ]] || fail "the fourth run's simulator did not wait, then serve"
ends_with_its_simulator 4 fourth "$run4" "$next"
echo "the fourth run's simulator took the folder over on port $next when the third run ended"
