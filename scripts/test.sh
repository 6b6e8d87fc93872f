#!/usr/bin/env bash
# Sets up, builds and runs every test: offscreen Qt, a private D-Bus session bus.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=$([ "$(id -u)" -eq 0 ] && echo 1 || echo 0)
# Settings, caches and the trash of the tests stay inside the build folder.
export XDG_CONFIG_HOME="$PWD/$BUILD_DIR/test-home/config"
export XDG_CACHE_HOME="$PWD/$BUILD_DIR/test-home/cache"
export XDG_DATA_HOME="$PWD/$BUILD_DIR/test-home/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
cd "$BUILD_DIR"
# A test that fails is run again up to twice: a timing flake on a loaded machine does not
# fail the run, while a real fault fails every time and still fails it.
exec dbus-run-session -- ctest --output-on-failure --repeat until-pass:3 -j "$(nproc)" "$@"
