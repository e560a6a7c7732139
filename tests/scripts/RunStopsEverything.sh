#!/usr/bin/env bash
# The run command (scripts/run) stops every process it started: when its
# client ends well, when the client fails, and on Ctrl-C while the client
# still runs. The run's server part runs against a built tree, with a small
# client in Velquor's place that checks both test servers answer.
#   RunStopsEverything.sh <source dir> <build dir>
set -uo pipefail
src=$1 build=$2
work=$(mktemp -d)
# Every process of a run inherits this tag; none of this script's own do.
tag=$$-$RANDOM-$RANDOM
failures=0

# Process ids of live processes that carry the tag.
leftovers() {
  grep -lzxF "VQ_RUN_CHECK_TAG=$tag" /proc/[0-9]*/environ 2>/dev/null | sed 's|^/proc/\([0-9]*\)/environ$|\1|'
}
stop_leftovers() {
  local left
  left=$(leftovers)
  [ -n "$left" ] && kill -KILL $left 2>/dev/null
  return 0
}
trap 'stop_leftovers; rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# After a run has ended, nothing it started may be left.
expect_nothing_left() {
  local left
  left=$(leftovers)
  if [ -n "$left" ]; then
    fail "$1: processes left running after the run ended:"
    ps -o pid=,args= -p "${left//$'\n'/,}"
    stop_leftovers
  fi
}

probe='exec 3<>"/dev/tcp/127.0.0.1/$VQ_QUOTE_PORT" && exec 4<>"/dev/tcp/127.0.0.1/$VQ_TRADING_PORT"'
run() {
  local name=$1; shift
  env -u DISPLAY VQ_RUN_CHECK_TAG="$tag" VQ_BUILD_DIR="$build" VQ_RUN_DIR="$work/$name" \
    timeout -s INT 60 "$src/scripts/run" "$@" >"$work/$name.log" 2>&1
}

# 1. The client ends well.
run success bash -c "$probe"
status=$?
[ $status -eq 0 ] || { fail "success: the run ended with $status"; cat "$work/success.log"; }
expect_nothing_left success

# 2. The client fails: the run fails with its status.
run failure bash -c "$probe && exit 3"
status=$?
[ $status -eq 3 ] || { fail "failure: the run ended with $status, not the client's 3"; cat "$work/failure.log"; }
expect_nothing_left failure

# 3. Ctrl-C while the client runs: the terminal interrupts the run's whole
# process group. The client says when the servers answer, then waits.
mkfifo "$work/ready"
exec {ready}<>"$work/ready"
set -m  # the run gets a process group of its own, as in a terminal
env -u DISPLAY VQ_RUN_CHECK_TAG="$tag" VQ_BUILD_DIR="$build" VQ_RUN_DIR="$work/interrupt" \
  "$src/scripts/run" bash -c "$probe && echo ready >'$work/ready' && sleep 600" >"$work/interrupt.log" 2>&1 &
runpid=$!
set +m
if read -r -t 60 -u "$ready" line && [ "$line" = ready ]; then
  kill -INT -- "-$runpid"
  if timeout 60 tail --pid="$runpid" -f /dev/null; then
    wait "$runpid"
    status=$?
    [ $status -eq 130 ] || fail "Ctrl-C: the run ended with $status, not 130"
  else
    fail "Ctrl-C: the run did not end within 60 s"
    kill -KILL "$runpid" 2>/dev/null
  fi
else
  fail "Ctrl-C: the client never saw both servers answer"
  cat "$work/interrupt.log"
  kill -INT -- "-$runpid" 2>/dev/null
  wait "$runpid"
fi
expect_nothing_left "Ctrl-C"

[ $failures -eq 0 ] && echo "run command: stopped everything it started in all three cases"
exit $((failures > 0))
