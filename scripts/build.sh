#!/usr/bin/env bash
# Installs the dependencies and builds all Tessel bundles in Release into build/VST3/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTSL_BUILD_TESTS=OFF -DTSL_BUILD_BENCH=ON
cmake --build build --parallel "$(nproc)"
echo "Bundles: $(pwd)/build/VST3/"
