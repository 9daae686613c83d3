#!/usr/bin/env bash
# Installs every Debian 12 package that building and testing Tessel needs. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake pkg-config binutils
    juce-modules-source           # JUCE 7.0.5 modules, its CMake package and VST3 SDK
    libgtest-dev                  # unit and host tests
    xvfb xauth                    # virtual display for the hosted editor tests
    fonts-dejavu-core             # a sans-serif face, so the editor's text renders the same everywhere
)

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: run as root (apt-get needs it)" >&2
    exit 1
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
