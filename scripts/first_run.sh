#!/usr/bin/env bash
# A newcomer's first run: install what is missing, build the programs (g++, no tests) and run
# the update tool's inventory on the default simulated host.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_packages.sh
cmake --preset default
cmake --build --preset default --target lumoran64e orvan64e hostsim
set +e
build/default/lumora/lumoran64e -i -l
code=$?
set -e
echo "lumoran64e ended with exit code $code"
