#!/usr/bin/env bash
# Installs the packages, builds everything (bundles, unit and host tests) and runs all tests.
# The hosted editor tests need a display, so the run happens inside a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."

# The packages first, so that this command also works on a machine that never ran the build.
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTSL_BUILD_TESTS=ON -DTSL_BUILD_BENCH=ON
cmake --build build --parallel "$(nproc)"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build --parallel "$(nproc)" --output-on-failure --timeout 900
