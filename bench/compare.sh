#!/bin/sh
# Runs two builds of the benchmark side by side, model by model, so that both rows of a model are
# measured under the same machine load: the first build's row ("before") above the second's
# ("after"). Drive models are measured at their default oversampling only.
#
#   bench/compare.sh <before/tessel_bench> <after/tessel_bench> [runs] [uri filter...]
set -eu
before="$1"
after="$2"
runs="${3:-15}"
[ $# -ge 3 ] && shift 3 || shift $#
filters="${*:-808 sd1 ocd centaur ds1 rat mt2 bigmuff rangemaster fuzzface octavia dd2 ce2 memoryman dm2}"
for f in $filters; do
    "$before" --default --runs "$runs" "$f" | sed -n '2,$s/^/before /p'
    "$after" --default --runs "$runs" "$f" | sed -n '2,$s/^/after  /p'
done
