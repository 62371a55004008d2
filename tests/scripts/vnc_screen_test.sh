#!/usr/bin/env bash
# The demo's screen on a machine without one: served over VNC to this machine only, on the
# next free port when 5900 is taken, and stopped with a clear message when every port is.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
screen="$root/scripts/vnc-screen.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
holder=""
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Holds the ports $1 to $2 on every interface (those some other program holds already stay
# taken anyway) until killed.
hold_ports() {
  python3 - "$1" "$2" "$work/held" <<'EOF' &
import socket, sys, time
held = []
for port in range(int(sys.argv[1]), int(sys.argv[2]) + 1):
    s = socket.socket()
    try:
        s.bind(("0.0.0.0", port))
        s.listen()
        held.append(s)
    except OSError:
        pass
open(sys.argv[3], "w").close()
time.sleep(600)
EOF
  holder=$!
  for _ in $(seq 100); do [ -e "$work/held" ] && return 0; sleep 0.1; done
  fail "the ports were not taken in time"
}
release_ports() {
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  holder=""
  rm -f "$work/held"
}

# 1. Port 5900 taken: the screen comes up on another port, on the loopback only, and goes with
#    the command, whose status it hands on.
hold_ports 5900 5900
"$screen" bash -c 'echo "screen $DISPLAY $QT_QPA_PLATFORM"; sleep 2; exit 7' >"$work/out" 2>&1 &
run=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.*localhost:\([0-9]*\).*/\1/p' "$work/out")
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  fail "no port printed: $(cat "$work/out")"
else
  [ "$port" != 5900 ] || fail "it took the port someone else holds"
  addresses=$(ss -Hltn "sport = :$port" | awk '{print $4}')
  [ -n "$addresses" ] || fail "nothing listens on $port"
  for a in $addresses; do
    case "$a" in
      "127.0.0.1:$port" | "[::1]:$port") ;;  # the loopback, IPv4 or IPv6
      *) fail "it listens on $a, beyond this machine" ;;
    esac
  done
  banner=""
  if exec 3<>"/dev/tcp/127.0.0.1/$port"; then
    read -r -t 5 banner <&3 || true
    exec 3<&-
  fi
  [[ "$banner" == RFB\ * ]] || fail "no VNC server answers on 127.0.0.1:$port (got '$banner')"
fi
status=0
wait "$run" || status=$?
[ "$status" = 7 ] || fail "the command's status 7 came back as $status"
grep -q "screen :[0-9]* xcb" "$work/out" || fail "the command did not run on the screen: $(cat "$work/out")"
[ -z "$port" ] || ! ss -Hltn "sport = :$port" | grep -q . || fail "the screen outlived the command"
release_ports

# 2. Every port taken: a clear message and no command run.
hold_ports 5900 5999
status=0
"$screen" bash -c 'echo ran' >"$work/out" 2>&1 || status=$?
[ "$status" != 0 ] || fail "it ended well with no port to serve on"
grep -q "ran" "$work/out" && fail "the command ran without a screen"
grep -q "заняты" "$work/out" || fail "no clear message: $(cat "$work/out")"
release_ports

if [ "$failures" -eq 0 ]; then
  echo "2 passed, 0 failed"
else
  echo "$failures failed"
  exit 1
fi
