#!/bin/sh
# Builds the benchmark of an earlier commit with today's benchmark program, so that the two can
# be compared with compare.sh on the same signal and options. The older commit is checked out in a
# scratch work tree; nothing of the current checkout changes.
#
#   bench/build-baseline.sh <commit> <scratch directory>
#   bench/compare.sh <scratch directory>/build/bench/tessel_bench build/bench/tessel_bench
set -eu
commit="$1"
scratch="$2"
repo="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -d "$scratch/src" ]; then
    mkdir -p "$scratch"
    git -C "$repo" worktree add --detach "$scratch/src" "$commit"
fi
cp "$repo/bench/TesselBench.cpp" "$scratch/src/bench/TesselBench.cpp"
cmake -S "$scratch/src" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release -DTSL_BUILD_TESTS=OFF -DTSL_BUILD_BENCH=ON >/dev/null
cmake --build "$scratch/build" --target tessel_bench -j "${JOBS:-$(nproc)}"
echo "$scratch/build/bench/tessel_bench"
