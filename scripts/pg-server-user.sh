# Sourced by the scripts that make throwaway PostgreSQL servers: where Debian keeps the server,
# the program's role, and the user the servers run as (the server refuses to run as root).
bin=/usr/lib/postgresql/15/bin
role=videoprokat

# The servers' user: ours, or under root the user postgres (nobody where there is none).
pick_server_user() {
  server_user=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then
    if id postgres >/dev/null 2>&1; then server_user=postgres; else server_user=nobody; fi
  fi
}

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$server_user" -- "$@"
  else
    "$@"
  fi
}
