#!/usr/bin/env bash
# Configures and builds everything into ./build (installs missing packages first).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
# Ask CMake's file API for the code model before the first configure (the include check reads it).
mkdir -p "$BUILD_DIR/.cmake/api/v1/query" && touch "$BUILD_DIR/.cmake/api/v1/query/codemodel-v2"
# CI (CI=true bash .ci/run) builds with warnings as errors; other builds keep their setting.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CI:+-DLUMIO_WERROR=ON}
cmake --build "$BUILD_DIR" -j "$(nproc)"
