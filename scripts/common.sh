# Shared by scripts/play and scripts/test: Debian packages and the build.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev
  libmagick++-dev imagemagick libplib-dev libfreetype-dev fonts-dejavu-core freeglut3-dev
  libglu1-mesa-dev libgl1-mesa-dri xvfb xauth x11-utils x11-apps xdotool mesa-utils
  libode-dev libsdl2-mixer-dev sox libsox-fmt-all lame vorbis-tools xserver-xorg-core
  xserver-xorg-video-dummy)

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
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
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
