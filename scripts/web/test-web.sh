#!/usr/bin/env bash
# The browser test (make test-web, after make web and make build): installs what it needs that
# is missing (scripts/web/test-packages.txt; node and npm when absent; puppeteer-core from the
# npm registry at the version package-lock.json pins), then runs tests/web/run.js, which serves
# build-web on 127.0.0.1, drives Debian's chromium headless and compares with the native build.
#   WEB_BUILD_DIR     the web build (default: build-web)
#   BUILD_DIR         the native build (default: build)
#   VEMTRAX_TEST_SEED the seed both games use (default: 4242)
# The sprite measurement compares with build-bench/bench/bench_vemtrax_scene (make bench) when it
# is there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$root"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

mapfile -t wanted < <(grep -v '^\s*#' "$here/test-packages.txt" | grep -v '^\s*$')
command -v node > /dev/null || wanted+=(nodejs)
command -v npm > /dev/null || wanted+=(npm)
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# puppeteer-core brings no browser; its install scripts are not needed either. The stamp is the
# lock file the installed modules came from.
if ! cmp -s package-lock.json node_modules/.vemtrax-lock 2>/dev/null; then
  npm ci --ignore-scripts --no-audit --no-fund
  cp package-lock.json node_modules/.vemtrax-lock
fi

# The sprite benchmark's page, for the browser-against-native measurement (make web leaves the
# benchmarks out); a failure here only leaves that measurement out.
web=${WEB_BUILD_DIR:-build-web}
NODE_PATH=/usr/share/nodejs flock /tmp/vemtrax-web.lock \
  cmake --build "$web" --target bench_vemtrax_scene -j "${JOBS:-2}" > "$web/bench-page.log" 2>&1 ||
  echo "test-web: the benchmark page did not build (see $web/bench-page.log); not measured"

exec node tests/web/run.js --web "${WEB_BUILD_DIR:-build-web}" --native "${BUILD_DIR:-build}" \
  --seed "${VEMTRAX_TEST_SEED:-4242}"
