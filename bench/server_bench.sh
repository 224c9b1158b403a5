#!/usr/bin/env bash
# Measures the running server against the machine's floor, alternated in one run, the programs on
# two processors (taskset -c 0,1): exec to the first byte of "/" (floors: exec of /bin/true, and
# bench/floor/floor_server.cpp, a minimal static server answering one request); resident (RSS) and
# proportional (PSS) memory at idle and after the main window's first requests ("/", /api/state,
# /api/news with the site unreachable), against the floor server's; /alive throughput under wrk
# with 64 keep-alive connections; and (with hyperfine) a second start that hands over to the
# running copy. Further builds given after the first are measured alongside it, in the same rounds.
# Usage: [ROUNDS=40] [CPUS=0,1 OTHERS=2,3] bench/server_bench.sh [path to tolvik [more builds...]]
# (a build with -DTOLVIK_BENCH=ON, for its floor_server and start_timer; runs in a private network
# namespace when possible). CPUS are the programs' two processors, OTHERS the timer's and wrk's: on a
# shared machine, pick processors nothing else runs on.
set -euo pipefail
bins=()
for b in "${@:-build/tolvik}"; do bins+=("$(realpath "$b")"); done
if [ -z "${TOLVIK_BENCH_INNER:-}" ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n env TOLVIK_BENCH_INNER=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "${bins[@]}"
fi
command -v wrk >/dev/null || { echo "wrk is needed (apt-get install wrk)"; exit 1; }
here=$(dirname "$(realpath "$0")")
tools=$(dirname "${bins[0]}")
for tool in floor_server start_timer; do
  [ -x "$tools/$tool" ] || { echo "$tools/$tool is missing: build with -DTOLVIK_BENCH=ON"; exit 1; }
done
. "$here/bench_home.sh"
# The programs on CPUS (0 and 1); the timer and wrk on OTHERS, where the machine has them.
cpus=${CPUS:-0,1} others=${OTHERS:-2,3}
pin=(-c "$cpus" -p "${others%%,*}")
[ -n "${CPUS:-}" ] || [ "$(nproc)" -ge 4 ] || { others=0,1; pin=(); }

echo "exec to the first byte of / (${ROUNDS:-40} rounds, alternated with the floors):"
serves=()
for b in "${bins[@]}"; do serves+=("serve:$b"); done
"$tools/start_timer" "${pin[@]}" "${ROUNDS:-40}" exit:/bin/true "serve:$tools/floor_server" "${serves[@]}"

echo "memory, median of 10 rounds alternated with the floor server:"
python3 "$here/floor/memory.py" 10 "$cpus" "$tools/floor_server" "${bins[@]}"

# Besides the rate, the server's processor time per request, which other work on a shared machine
# disturbs far less than the rate.
echo "/alive under wrk, 64 connections, 3 rounds of 5 s alternated:"
cputicks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
tick_us=$((1000000 / $(getconf CLK_TCK)))
for round in 1 2 3; do
  for b in "${bins[@]}"; do
    taskset -c "$cpus" "$b" &
    pid=$!
    until curl -s -o /dev/null http://127.0.0.1:47955/alive; do sleep 0.05; done
    before=$(cputicks "$pid")
    out=$(taskset -c "$others" wrk -t2 -c64 -d5s http://127.0.0.1:47955/alive)
    used=$(($(cputicks "$pid") - before))
    rate=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    count=$(awk '/requests in/ {print $1}' <<<"$out")
    echo "  $b  $rate requests/s, $(awk -v u=$((used * tick_us)) -v n="$count" 'BEGIN {printf "%.1f", u / n}') µs of processor a request"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    while curl -s -o /dev/null http://127.0.0.1:47955/alive; do sleep 0.05; done
  done
done

if command -v hyperfine >/dev/null; then
  echo "a second start handing over to the running copy:"
  taskset -c "$cpus" "${bins[0]}" &
  until curl -s -o /dev/null http://127.0.0.1:47955/alive; do sleep 0.05; done
  hyperfine -N --warmup 3 --runs 40 "${bins[0]}" | grep -E "Time|Range"
fi
