#!/usr/bin/env bash
# CPU the running program spends on keys typed in another program: a private
# Xvfb with openbox and a focused xterm, the program in a private home, KEYS
# keys typed there with xdotool per round. Per event = CPU / (2 x KEYS), a
# key being a press and a release. Prints the median of ROUNDS rounds, from
# utime+stime of /proc/PID/stat (10 ms ticks) and from the threads'
# schedstat run time (nanoseconds).
#
# Usage: bench/key_cpu.sh [-r ROUNDS] [-k KEYS] BINARY...
# Several binaries are measured one after the other under the same server.
set -euo pipefail

rounds=5
keys=2000
while getopts r:k: opt; do
    case $opt in
    r) rounds=$OPTARG ;;
    k) keys=$OPTARG ;;
    *) exit 1 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-r ROUNDS] [-k KEYS] BINARY..." >&2; exit 1; }

work=$(mktemp -d /tmp/vorozo-keycpu.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=:$((200 + RANDOM % 300))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1
xterm -class KeyCpuTerm -e cat >/dev/null 2>&1 &
pids+=($!)
term=$(xdotool search --sync --class KeyCpuTerm | head -1)
xdotool windowactivate --sync "$term" 2>/dev/null || xdotool windowfocus --sync "$term"

# Letters and spaces, never P O L P (which the program erases).
typed=()
letters=(a s d f j k space e r t)
for ((i = 0; i < keys; ++i)); do typed+=("${letters[i % ${#letters[@]}]}"); done

# utime+stime in microseconds, and the sum of the threads' run time in
# microseconds, of process $1.
cpu_of() {
    local pid=$1 hz ticks ns=0 t
    hz=$(getconf CLK_TCK)
    ticks=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat")
    for t in /proc/"$pid"/task/*/schedstat; do
        ns=$((ns + $(cut -d' ' -f1 "$t")))
    done
    echo "$((ticks * 1000000 / hz)) $((ns / 1000))"
}

median() { sort -n | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.2f", m }'; }

for binary in "$@"; do
    home=$(mktemp -d "$work/home.XXXXXX")
    mkdir -p "$home/run" "$home/.config" "$home/.local/share"
    chmod 700 "$home/run"
    envs=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run")
    env "${envs[@]}" "$binary" list >/dev/null 2>&1 || true  # first run: the data folder
    env "${envs[@]}" "$binary" >"$home/log" 2>&1 &
    pid=$!
    pids+=($pid)
    for _ in $(seq 200); do grep -qs "watching input" "$home/log" && break; sleep 0.1; done
    grep -q "watching input" "$home/log" || { echo "$binary: no 'watching input'" >&2; cat "$home/log" >&2; exit 1; }
    sleep 3  # start-up work done
    xdotool windowactivate --sync "$term" 2>/dev/null || xdotool windowfocus --sync "$term"
    sleep 0.5
    ticks=() runs=()
    for ((r = 0; r < rounds; ++r)); do
        read -r t0 n0 < <(cpu_of "$pid")
        xdotool key --delay 12 "${typed[@]}"
        sleep 0.5
        read -r t1 n1 < <(cpu_of "$pid")
        ticks+=("$(awk -v c=$((t1 - t0)) -v k="$keys" 'BEGIN { printf "%.2f", c / (2 * k) }')")
        runs+=("$(awk -v c=$((n1 - n0)) -v k="$keys" 'BEGIN { printf "%.2f", c / (2 * k) }')")
    done
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    printf '%s\n  µs per event, utime+stime: median %s  (%s)\n  µs per event, run time:    median %s  (%s)\n' \
        "$binary" "$(printf '%s\n' "${ticks[@]}" | median)" "${ticks[*]}" \
        "$(printf '%s\n' "${runs[@]}" | median)" "${runs[*]}"
done
