#!/usr/bin/env bash
# Installs what the program needs and is missing, builds it, and starts it on its embedded database.
# The data folder is $TAREX_HOME, else the desktop's application data location.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh tarex
exec build/tarex "$@"
