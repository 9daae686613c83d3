#!/bin/sh
# Runs two builds of the benchmark side by side, model by model, so that both rows of a model are
# measured under the same machine load: each model is measured by the two builds in turn, rounds
# times over, and each build's best figure is kept. Drive models run at their default
# oversampling only. Prints one line per model: before, after and after as a share of before.
#
#   bench/compare.sh <before/tessel_bench> <after/tessel_bench> [runs per measurement] [rounds] [uri filter...]
set -eu
before="$1"
after="$2"
runs="${3:-10}"
rounds="${4:-3}"
[ $# -ge 4 ] && shift 4 || shift $#
filters="${*:-808 sd1 ocd centaur ds1 rat mt2 bigmuff rangemaster fuzzface octavia dd2 ce2 memoryman dm2}"
printf '%-20s %-6s %12s %12s %8s\n' model config "before %" "after %" ratio
for f in $filters; do
    for round in $(seq "$rounds"); do
        "$before" --default --runs "$runs" "$f" | sed -n '2,$s/^/before /p'
        "$after" --default --runs "$runs" "$f" | sed -n '2,$s/^/after /p'
    done | awk '
        { key = $2 " " $3; cost = $4 * 100
          if ($1 == "before") { if (!(key in b) || cost < b[key]) b[key] = cost }
          else { if (!(key in a) || cost < a[key]) a[key] = cost }
          if (!(key in seen)) { seen[key] = 1; order[n++] = key } }
        END { for (i = 0; i < n; i++) { k = order[i]; split (k, p, " ")
              printf "%-20s %-6s %11.2f%% %11.2f%% %7.0f%%\n", p[1], p[2], b[k], a[k], 100 * a[k] / b[k] } }'
done
