#!/usr/bin/env bash
# Installs every Debian package that building, testing and making test
# material need. Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git python3
  # libraries
  qt6-base-dev qt6-base-dev-tools libgl-dev libsdl2-dev libsoxr-dev libfftw3-dev nettle-dev libx11-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # test material and reference decoders
  lame twolame ffmpeg sox espeak-ng mpg123
  # fonts for the window texts
  fonts-wqy-microhei fonts-arphic-uming
  # headless desktop and sound for end-to-end tests
  xvfb xauth pulseaudio pulseaudio-utils trayer
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Refresh the package lists once, only when they are missing or a package is unknown.
if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ] \
   || ! apt-cache show "${missing[@]}" >/dev/null 2>&1; then
  "${sudo_cmd[@]}" apt-get update -q
fi
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
