#!/usr/bin/env bash
# Installs the Debian packages that are missing (as root, else through sudo):
#   scripts/install-deps.sh           what the program needs to be built and run (scripts/run.sh)
#   scripts/install-deps.sh --tests   that, and what the tests and benchmarks need (scripts/test.sh):
#                                     a PostgreSQL server for the throw-away test clusters, the
#                                     database shells the benchmarks time, the benchmark library,
#                                     the FTP test server, poppler and unzip, and CUPS with its
#                                     filters and Ghostscript for the tests' own print queue
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6opengl6-dev
  libgl-dev libxkbcommon-dev
  libxlsxwriter-dev libcurl4-openssl-dev libarchive-dev libsodium-dev libsqlite3-dev libpq-dev
  libicu-dev
  fonts-dejavu-core fonts-liberation2 fonts-liberation fonts-lohit-deva
)
case "${1:-}" in
  "") ;;
  --tests)
    pkgs+=(
      postgresql postgresql-client sqlite3
      poppler-utils python3-pyftpdlib unzip
      cups cups-client cups-filters ghostscript
      libbenchmark-dev
    ) ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root: run this as root or install sudo" >&2; exit 1; }
    SUDO="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
