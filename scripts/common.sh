# Shared by scripts/play, scripts/test and scripts/bench: Debian packages and the build.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev
  libmagick++-dev imagemagick libplib-dev libfreetype-dev fonts-dejavu-core freeglut3-dev
  libx11-dev libxcb1-dev libxcb-damage0-dev libglu1-mesa-dev libgl1-mesa-dri xvfb xauth x11-utils
  x11-apps xdotool mesa-utils libode-dev libsdl2-mixer-dev sox libsox-fmt-all lame vorbis-tools
  xserver-xorg-core xserver-xorg-video-dummy jq)

# The virtual X server of the GL tests and benchmarks. Without -noreset it resets
# whenever its last client leaves, and drops a client that connects meanwhile.
XVFB_SERVER_ARGS="-screen 0 1024x768x24 -noreset"

# On a fresh machine another package run (automatic updates at boot) often holds the
# package lock for minutes; set-up waits for it this long instead of failing at once
# with "Could not get lock".
APT_LOCK_TIMEOUT=1800
APT_LOCK_RETRY=5

# apt-get with the given arguments. apt waits for the dpkg lock itself, but not for
# the lists lock that `update` takes, so a run that finds a lock held says so and is
# tried again until the lock is free or the limit has passed.
apt_get_waiting() {
  local log code waited=0
  log="$(mktemp)"
  while :; do
    code=0
    "${sudo[@]}" apt-get -o "DPkg::Lock::Timeout=$APT_LOCK_TIMEOUT" "$@" 2>"$log" || code=$?
    if [ "$code" -eq 0 ] || ! grep -q "Could not get lock" "$log" || [ "$waited" -ge "$APT_LOCK_TIMEOUT" ]; then
      cat "$log" >&2
      rm -f "$log"
      return "$code"
    fi
    if [ "$waited" -eq 0 ]; then
      echo "Waiting for the package lock, up to $((APT_LOCK_TIMEOUT / 60)) minutes:" \
        "$(grep -m 1 "Could not get lock" "$log" | sed 's/^E: //')"
    fi
    sleep "$APT_LOCK_RETRY"
    waited=$((waited + APT_LOCK_RETRY))
  done
}

# Installs only what is missing, so a ready machine starts at once.
install_packages() {
  local missing=()
  local package
  for package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  apt_get_waiting update -qq
  DEBIAN_FRONTEND=noninteractive apt_get_waiting install -y -qq --no-install-recommends "${missing[@]}"
}

# build_tree DIR [cmake options...]; BUILD_TARGET limits the build to one target.
build_tree() {
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  if [ -n "${BUILD_TARGET:-}" ]; then
    cmake --build "$dir" --target "$BUILD_TARGET"
  else
    cmake --build "$dir"
  fi
}

# Sets `player`: PLAYER_BINARY when given (nothing is then installed or built), else
# this project's player, installed and built first.
choose_player() {
  if [ -n "${PLAYER_BINARY:-}" ]; then
    player="$(cd "$(dirname "$PLAYER_BINARY")" && pwd)/$(basename "$PLAYER_BINARY")"
  else
    install_packages
    BUILD_TARGET=player build_tree "$ROOT/build" >/dev/null
    player="$ROOT/build/src/player"
  fi
}

# start_virtual_display WORKDIR LIMIT: starts an 800x600 Xvfb, which picks a free
# display itself and writes its number once it accepts connections; sets `xvfb_pid`
# and exports DISPLAY. Fails when the server does not answer within LIMIT seconds.
start_virtual_display() {
  mkfifo "$1/displayfd"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$1/displayfd" >/dev/null 2>&1 &
  xvfb_pid=$!
  local display_number=""
  if ! read -r -t "$2" display_number <"$1/displayfd" || [ -z "$display_number" ]; then
    echo "The virtual X server did not start" >&2
    return 1
  fi
  export DISPLAY=":$display_number"
}
