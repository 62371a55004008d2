#!/usr/bin/env bash
# Runs a command on a virtual screen served over VNC to this machine only (the loopback), for a
# machine without a screen of its own: ./scripts/vnc-screen.sh COMMAND [ARGUMENTS...]
# The VNC port is 5900 or, when that is taken, the next free one up to 5999; it is printed.
# The screen asks for a password made afresh for this run (printed with the port), and its X
# display takes only clients holding this run's authority cookie (the command is given it).
# The screen goes when the command ends, and the command's status is this script's.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "Запуск: $0 КОМАНДА [АРГУМЕНТЫ...]" >&2
  exit 2
fi
for tool in Xvnc vncpasswd xauth; do
  if ! command -v "$tool" >/dev/null; then
    echo "Нет программы $tool (пакеты tigervnc-standalone-server, tigervnc-tools, xauth): ./scripts/install-deps.sh их поставит." >&2
    exit 1
  fi
done

first_port=5900
last_port=5999
# This run's secrets, in a folder only this user can read, gone with the screen.
secrets=$(mktemp -d)
chmod 700 "$secrets"
log="$secrets/xvnc.log"
xvnc=""
stop_screen() {
  if [ -n "$xvnc" ]; then
    kill "$xvnc" 2>/dev/null || true
    wait "$xvnc" 2>/dev/null || true
  fi
  rm -rf "$secrets"
}
trap stop_screen EXIT

# VNC passwords are eight characters at most.
password=$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 8 || true)
(umask 077 && printf '%s\n' "$password" | vncpasswd -f >"$secrets/passwd")
export XAUTHORITY="$secrets/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
(umask 077 && : >"$XAUTHORITY")

port_taken() { ss -Hltn "sport = :$1" | grep -q .; }
display_taken() { [ -e "/tmp/.X11-unix/X$1" ] || [ -e "/tmp/.X$1-lock" ]; }

# Starts Xvnc on display $1 and port $2; true once it listens. A port or display another
# program took meanwhile makes it fail, and the next one is tried.
start_screen() {
  xauth -q remove ":$1" 2>/dev/null || true
  xauth -q add ":$1" MIT-MAGIC-COOKIE-1 "$cookie"
  Xvnc ":$1" -geometry 1024x768 -depth 24 -interface 127.0.0.1 -localhost -rfbport "$2" \
       -auth "$XAUTHORITY" -SecurityTypes VncAuth -PasswordFile "$secrets/passwd" -AlwaysShared >"$log" 2>&1 &
  xvnc=$!
  for _ in $(seq 100); do
    if grep -q "Listening for VNC connections" "$log" && [ -e "/tmp/.X11-unix/X$1" ]; then return 0; fi
    if ! kill -0 "$xvnc" 2>/dev/null; then
      wait "$xvnc" 2>/dev/null || true
      xvnc=""
      return 1
    fi
    sleep 0.1
  done
  return 1
}

display=20
port=$first_port
started=""
while [ "$port" -le "$last_port" ]; do
  while display_taken "$display"; do display=$((display + 1)); done
  if ! port_taken "$port"; then
    if start_screen "$display" "$port"; then
      started=yes
      break
    fi
    if grep -qi "already active" "$log"; then
      display=$((display + 1))  # another X server took the display meanwhile
      continue
    fi
    if ! grep -qi "address already in use" "$log"; then
      echo "Экран VNC не запустился:" >&2
      cat "$log" >&2
      exit 1
    fi
  fi
  port=$((port + 1))
done
if [ -z "$started" ]; then
  echo "Все порты VNC с $first_port по $last_port заняты: экран для окна программы открыть негде." >&2
  echo "Освободите один из них или запустите программу там, где есть экран." >&2
  exit 1
fi

echo "Экрана нет: окно программы доступно по VNC на localhost:$port (только с этой машины)."
echo "Пароль VNC на этот запуск: $password"
status=0
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
