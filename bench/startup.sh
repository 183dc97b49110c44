#!/usr/bin/env bash
# Start-up of the built program: the time from exec to its main window being mapped, and its
# resident memory (VmRSS) three seconds after the start. Each run starts a fresh copy of the
# program folder without a settings file; one warm-up run is not counted. Prints every run
# and the medians.
#   bench/startup.sh [RUNS]        (default 7; enters scripts/with-desktop when there is no display)
# The window is looked for every few milliseconds with xdotool, so a time is late by at most
# one look (about 5 ms on an idle machine).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}

if [ -z "${DISPLAY:-}" ]; then
  exec scripts/with-desktop "$0" "$@"
fi
[ -x build/Zelkit/Zelkit ] || scripts/build

now_ns() { date +%s%N; }

one_run() {
  local folder pid start mapped rss
  folder=$(mktemp -d /tmp/zelkit-bench.XXXXXX)
  cp -r build/Zelkit/. "$folder"
  start=$(now_ns)
  "$folder/Zelkit" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --all --onlyvisible --pid "$pid" --name '^Zelkit ver' >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "Zelkit exited before showing its window" >&2
      exit 1
    fi
    if [ $(($(now_ns) - start)) -gt 30000000000 ]; then
      echo "no window after 30 s" >&2
      kill "$pid"
      exit 1
    fi
  done
  mapped=$(now_ns)
  while [ $(($(now_ns) - start)) -lt 3000000000 ]; do sleep 0.05; done
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$folder"
  echo "$(((mapped - start) / 1000000)) $rss"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

one_run >/dev/null  # warm-up: font and plug-in caches
results=()
for i in $(seq "$runs"); do
  result=$(one_run)
  results+=("$result")
  read -r ms kb <<<"$result"
  printf 'run %d: window mapped after %d ms, VmRSS %d KiB\n' "$i" "$ms" "$kb"
done
printf '%s\n' "${results[@]}" | awk '{print $1}' | median | xargs printf 'median time to window mapped: %s ms\n'
printf '%s\n' "${results[@]}" | awk '{print $2}' | median | xargs printf 'median VmRSS after 3 s: %s KiB\n'
