# The system D-Bus and avahi-daemon, which the network-service tests need
# (sourced by scripts/test.sh). Started only as root and only when none
# answers already; what this file starts it ends by PID. Where they cannot
# start, those tests say why and skip.
#   start_service_daemons <folder for the configuration and logs>
#   stop_service_daemons
service_daemon_pids=()
service_daemon_bus=""

start_service_daemons() {
  local folder=$1
  if [[ $(id -u) != 0 ]]; then
    echo "service daemons: not root, the network-service tests skip"
    return 0
  fi
  if ! command -v dbus-daemon >/dev/null || ! command -v avahi-daemon >/dev/null; then
    echo "service daemons: dbus-daemon or avahi-daemon missing, the network-service tests skip"
    return 0
  fi
  mkdir -p "$folder"
  if ! dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1; then
    # A bus that ended without cleaning up leaves its PID file, which stops
    # a new one.
    rm -f /run/dbus/pid
    mkdir -p /run/dbus
    local pid
    if pid=$(dbus-daemon --system --fork --print-pid 2>"$folder/dbus.log"); then
      service_daemon_pids+=("$pid")
      service_daemon_bus=$pid
    else
      echo "service daemons: the system bus did not start: $(cat "$folder/dbus.log")"
      return 0
    fi
  fi
  if avahi-daemon --check 2>/dev/null; then
    return 0
  fi
  # Loopback only, so that the tests publish nowhere else; no AAAA records
  # for IPv4 addresses, else a loopback service resolves to ::1 alone.
  cat >"$folder/avahi-daemon.conf" <<'EOF'
[server]
use-ipv4=yes
use-ipv6=yes
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-aaaa-on-ipv4=no
EOF
  avahi-daemon -f "$folder/avahi-daemon.conf" --no-chroot --no-rlimits >"$folder/avahi.log" 2>&1 &
  service_daemon_pids+=("$!")
  local waited=0
  until avahi-daemon --check 2>/dev/null; do
    if ((waited >= 100)) || ! kill -0 "$!" 2>/dev/null; then
      echo "service daemons: avahi-daemon did not start: $(tail -5 "$folder/avahi.log")"
      return 0
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

stop_service_daemons() {
  local pid
  for pid in "${service_daemon_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${service_daemon_pids[@]}"; do
    # Not our children when forked (the bus): wait for them by PID.
    local waited=0
    while kill -0 "$pid" 2>/dev/null && ((waited < 50)); do
      sleep 0.1
      waited=$((waited + 1))
    done
    kill -9 "$pid" 2>/dev/null || true
  done
  # The bus leaves its PID file and socket behind.
  if [[ -n $service_daemon_bus ]]; then
    rm -f /run/dbus/pid /run/dbus/system_bus_socket
  fi
  service_daemon_pids=()
  service_daemon_bus=""
}
