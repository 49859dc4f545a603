#!/usr/bin/env bash
# Cross-builds the Windows platform backends and their tests with mingw-w64 and runs the tests
# under Wine. The tests start and stop their own Wine server and prefix (windows/CMakeLists.txt);
# should CTest be cut short, the trap still ends every Wine process of that prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(realpath -m "${1:-build-windows}")

cmake -S windows -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/windows/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)"

export WINEPREFIX="$build/wineprefix"
trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true' EXIT
ctest --test-dir "$build" --output-on-failure --timeout 60
