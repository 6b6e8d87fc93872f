#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent: refreshes the package lists once and installs only what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-webengine-dev qt6-webchannel-dev
  qt6-webengine-dev-tools qtkeychain-qt6-dev qt6-svg-dev qt6-image-formats-plugins
  gnome-keyring libsecret-1-0 libsecret-tools python3-oauthlib
  qt6-multimedia-dev
  libjs-leaflet libjs-leaflet.markercluster
  libsqlite3-dev sqlite3 libssl-dev openssl nlohmann-json3-dev
  libturbojpeg0-dev libjpeg-turbo-progs
  libexiv2-dev libraw-dev libtiff-dev liblcms2-dev libpng-dev
  libgphoto2-dev gphoto2
  libopencv-dev libopencv-contrib-dev opencv-data
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
  libudev-dev umockdev libumockdev-dev
  dbus dbus-x11 libdbus-1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libimage-exiftool-perl libvips-tools imagemagick
  gpsbabel gpscorrelate tzdata
  dcraw libraw-bin liblcms2-utils libtiff-tools
  xvfb xauth python3
  gnupg gpgv e2fsprogs util-linux pkexec iso-codes
  lintian desktop-file-utils appstream librsvg2-bin
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Builds started at once wait for each other's package installation.
$SUDO flock /var/lock/lumio-install-deps.lock sh -c '
  apt-get -o DPkg::Lock::Timeout=600 update -qq &&
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$@"' sh "${missing[@]}"
