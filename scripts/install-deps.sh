#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libwebkit2gtk-4.1-dev libgtk-3-dev libayatana-appindicator3-dev libnotify-dev
  libboost1.81-dev libboost-url1.81-dev libspdlog-dev nlohmann-json3-dev
  libcurl4-openssl-dev libssl-dev libbrotli-dev brotli
  libmosquitto-dev mosquitto mosquitto-clients
  cups libcups2-dev cups-client cups-ipp-utils
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nodejs chromium
  xvfb xauth dbus dbus-x11 notification-daemon
  iproute2 openssl python3 clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix wine64 wine
)
# Some node builds bundle npm and conflict with Debian's npm package: add it only when missing.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
