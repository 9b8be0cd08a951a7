#!/usr/bin/env bash
# Installs what the build needs (Debian packages, when run as root), then
# configures and builds into build/ (or $BUILD_DIR). Extra CMake arguments may
# be passed in $CMAKE_ARGS; $SETUP_TARGETS, when set, names the only targets to
# build (all of them otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libre2-dev libyaml-dev zlib1g-dev libgtest-dev libgmock-dev
          libbenchmark-dev libelf-dev python3 binutils git)
# shellcheck disable=SC2206
packages+=(${SETUP_EXTRA_PACKAGES:-})
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "setup: installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "setup: missing Debian packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
fi

build_dir=${BUILD_DIR:-build}
# shellcheck disable=SC2086
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_ARGS:-} >/dev/null
targets=()
# shellcheck disable=SC2206
[[ -n ${SETUP_TARGETS:-} ]] && targets=(--target ${SETUP_TARGETS})
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
