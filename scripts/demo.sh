#!/usr/bin/env bash
# Builds the program and shows what it can do so far.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build/vorlane_tools --version
