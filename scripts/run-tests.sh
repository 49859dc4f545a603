#!/usr/bin/env bash
# Runs every test: the C++ programs through CTest (under a private X server and session bus,
# for the tests with real windows and notifications), the Windows backends under Wine and the
# page scripts under node.
# Each test that needs a service (broker, spooler, printer listeners) starts and stops its own.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

export WEBKIT_DISABLE_COMPOSITING_MODE=1
export NO_AT_BRIDGE=1

status=0
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=$?

# The Windows backends, cross-built and run under Wine.
scripts/run-windows-tests.sh "$build-windows" || status=$?

if compgen -G "tests/js/*.test.mjs" >/dev/null; then
  # The page tests drive Debian's chromium through playwright-core (pinned in package-lock.json).
  npm ci --no-audit --no-fund --loglevel=error || status=$?
  node --test tests/js/ || status=$?
fi
exit $status
