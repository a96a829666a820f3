#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need.
set -euo pipefail
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends \
    g++ cmake ninja-build pkg-config \
    libicu-dev libplist-dev libplist++-dev nlohmann-json3-dev libgoogle-glog-dev \
    libxxhash-dev duktape-dev libcli11-dev liburiparser-dev libgtest-dev libgmock-dev libbenchmark-dev >/dev/null
