#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on a Debian 12 machine (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -ne 0 ]; then echo "install-deps.sh must run as root" >&2; exit 1; fi
# Installing the Firebird server must not start it: scripts/fbserver.sh starts it when it is needed and
# stops it again. A policy that forbids starting services is put in place for this run when there is none.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' >"$policy"
  chmod 0755 "$policy"
  trap 'rm -f "$policy"' EXIT
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  build-essential cmake pkg-config git ca-certificates \
  libxml2-dev nlohmann-json3-dev \
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-common \
  firebird3.0-server procps \
  clang libfuzzer-14-dev libclang-rt-14-dev \
  qt6-base-dev libgl-dev \
  libgtest-dev libgmock-dev googletest \
  fonts-ipafont-gothic qt6-translations-l10n \
  libgif-dev \
  xvfb xauth \
  file dpkg-dev gzip lintian \
  poppler-utils \
  >/dev/null
echo "dependencies installed"
