#!/usr/bin/env bash
# Installs what the program, its tests and benchmarks need and is missing, builds, starts a throw-away
# PostgreSQL cluster and runs every test: the database tests run on SQLite and again on PostgreSQL.
# The cluster is removed whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh --tests
scripts/build.sh
pgdir=$(mktemp -d /tmp/tarex-pg.XXXXXX)
trap '"$root/scripts/pg-cluster.sh" stop "$pgdir"' EXIT
TAREX_TEST_PG=$(scripts/pg-cluster.sh start "$pgdir")
export TAREX_TEST_PG PGUSER=postgres QT_QPA_PLATFORM=offscreen
echo "PostgreSQL for the tests: $TAREX_TEST_PG"
cd build
status=0
rm -f Testing/Temporary/LastTest.log
ctest --output-on-failure -j "${TAREX_JOBS:-$(nproc)}" "$@" || status=$?
# The slowest test programs of this run, from CTest's log, whatever the run's outcome.
if [ -f Testing/Temporary/LastTest.log ]; then
    echo "Slowest test programs (seconds, load $(cut -d' ' -f1-3 /proc/loadavg) at the end, $(nproc) cores):"
    awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 } /^Test time =/ { if (name != "") printf "%10.2f  %s\n", $4, name; name = "" }' \
        Testing/Temporary/LastTest.log | sort -rn | head -10 || true
fi
exit "$status"
