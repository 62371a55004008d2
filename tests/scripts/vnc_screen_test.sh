#!/usr/bin/env bash
# The demo's screen on a machine without one: served over VNC to this machine only, on the
# next free port when 5900 is taken, and stopped with a clear message when every port is; the
# VNC screen asks for this run's password and the X display for this run's cookie.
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

# Connects to the X display $DISPLAY with no authority and with the cookie of $XAUTHORITY;
# prints "x-without:N x-with:N", N the server's answer (0 refused, 1 accepted).
cat >"$work/xcheck.py" <<'EOF'
import os, socket, struct, subprocess, sys
display = os.environ["DISPLAY"].lstrip(":").split(".")[0]
def answer(name=b"", data=b""):
    s = socket.socket(socket.AF_UNIX)
    s.connect("/tmp/.X11-unix/X" + display)
    pad = lambda b: b + b"\0" * (-len(b) % 4)
    s.sendall(struct.pack("<cxHHHHxx", b"l", 11, 0, len(name), len(data)) + pad(name) + pad(data))
    reply = s.recv(1)
    s.close()
    return reply[0] if reply else -1
cookie = subprocess.run(["xauth", "list", os.environ["DISPLAY"]], capture_output=True, text=True).stdout.split()
print("x-without:%d x-with:%d" % (answer(), answer(b"MIT-MAGIC-COOKIE-1", bytes.fromhex(cookie[-1])) if cookie else -1))
EOF

# 1. Port 5900 taken: the screen comes up on another port, on the loopback only, and goes with
#    the command, whose status it hands on.
hold_ports 5900 5900
"$screen" bash -c 'echo "screen $DISPLAY $QT_QPA_PLATFORM"; python3 "$0"; sleep 2; exit 7' "$work/xcheck.py" >"$work/out" 2>&1 &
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
  # The security types it offers: VNC authentication (2), never none (1).
  offered=$(python3 - "$port" <<'EOF'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
s.recv(12)
s.sendall(b"RFB 003.008\n")
n = s.recv(1)[0]
print(" ".join(str(b) for b in s.recv(n)) if n else "none")
EOF
  ) || offered="?"
  [ "$offered" = 2 ] || fail "the VNC screen offers security types '$offered', not the password alone"
  password=$(sed -n 's/^Пароль VNC на этот запуск: \(.*\)$/\1/p' "$work/out")
  [ ${#password} -eq 8 ] || fail "no password of eight characters printed: $(cat "$work/out")"
fi
status=0
wait "$run" || status=$?
[ "$status" = 7 ] || fail "the command's status 7 came back as $status"
grep -q "screen :[0-9]* xcb" "$work/out" || fail "the command did not run on the screen: $(cat "$work/out")"
grep -q "x-without:0 x-with:1" "$work/out" || fail "the X display does not ask for this run's cookie: $(cat "$work/out")"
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
