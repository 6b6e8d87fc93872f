#!/usr/bin/env bash
# Sets up, builds and makes the Debian package build/package/tevarne-lumio3_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
rm -f "$BUILD_DIR"/package/tevarne-lumio3_*.deb
(cd "$BUILD_DIR" && cpack -G DEB --config CPackConfig.cmake)
ls "$BUILD_DIR"/package/tevarne-lumio3_*.deb
