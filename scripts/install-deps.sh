#!/usr/bin/env bash
# Installs every Debian package that building and testing need. Safe to run again:
# packages already present are skipped, and the package lists are refreshed at most
# once per run, only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-16 libclang-rt-16-dev clang-format lld-16
  # libraries (libcurl's own HTTP/2, compression and host-name libraries for its static archive)
  libcurl4-openssl-dev libssl-dev libboost1.81-dev libyaml-cpp-dev nlohmann-json3-dev libfmt-dev
  libnghttp2-dev libpsl-dev libzstd-dev libidn2-dev libbrotli-dev zlib1g-dev
  libturbojpeg0-dev libcpp-httplib-dev libsqlite3-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev openssl python3 curl valgrind
  snmpd snmp iproute2 util-linux procps iputils-ping
  # the console's browser test: Debian's chromium driven by playwright-core from npm
  # (npm only when no npm command exists: some nodejs builds ship their own and conflict with it)
  chromium nodejs
)

# The browser test's node modules, exactly as the lock file pins them.
install_node_modules() {
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/tests/console/browser"
  if [ ! -d "$dir/node_modules/playwright-core" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    echo "install-deps: npm ci in tests/console/browser"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if ((${#missing[@]} == 0)); then
  install_node_modules
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
install_node_modules
