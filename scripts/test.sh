#!/usr/bin/env bash
# Installs what is missing, builds, starts a throw-away PostgreSQL cluster and runs every test:
# the database tests run on SQLite and again on PostgreSQL. The cluster is removed whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh
scripts/build.sh
pgdir=$(mktemp -d /tmp/tarex-pg.XXXXXX)
trap '"$root/scripts/pg-cluster.sh" stop "$pgdir"' EXIT
TAREX_TEST_PG=$(scripts/pg-cluster.sh start "$pgdir")
export TAREX_TEST_PG PGUSER=postgres QT_QPA_PLATFORM=offscreen
echo "PostgreSQL for the tests: $TAREX_TEST_PG"
cd build
ctest --output-on-failure -j "${TAREX_JOBS:-$(nproc)}" "$@"
