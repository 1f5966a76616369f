#!/usr/bin/env bash
# Installs the Debian packages the program, its tests and benchmarks need (only what is missing).
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6opengl6-dev
  libgl-dev libxkbcommon-dev
  libxlsxwriter-dev libcurl4-openssl-dev libarchive-dev libsodium-dev libsqlite3-dev
  postgresql postgresql-client
  poppler-utils python3-pyftpdlib unzip
  libbenchmark-dev libpq-dev
  fonts-dejavu-core fonts-lohit-deva
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
