#!/usr/bin/env bash
# Installs the Debian packages the build, the data kit and the tests need; does nothing when all are present.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config
      libsdl2-dev libfreetype-dev libfontconfig-dev zlib1g-dev libpng-dev
      libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      fonts-liberation2 fonts-dejavu-core espeak-ng
      xvfb x11-apps netpbm xdotool python3 clang-format
      nftables iproute2)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
