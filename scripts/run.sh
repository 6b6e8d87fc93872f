#!/usr/bin/env bash
# Sets up, builds and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec "./${BUILD_DIR:-build}/TEVARNE Lumio 3/TEVARNE Lumio 3"
