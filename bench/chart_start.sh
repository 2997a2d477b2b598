#!/usr/bin/env bash
# Start of the terminal with four chart tabs restored from chart_state.json, against the service
# double, on an X11 display (a private Xvfb) and offscreen: the time from the program's start to
# the first frame of the whole window (the chart painted with its bars, the quote list, the
# navigator and the terminal panel painted) and to the first painted chart, and the resident
# memory after each of the four tabs has been shown once (targets: 200 ms on X11, 120 MB).
#
#   bench/chart_start.sh [BUILD_DIR] [RUNS] [PLATFORMS]
#       (defaults: build-bench, 10 runs, "xcb offscreen")
#
# BUILD_DIR must hold host/pimo_desktop and tools/service_double/service_double (best a Release
# build without sanitizers). ZOLN_CHART_START_PROBE makes the program write "[ChartStart]" lines:
# one per tab when it is first painted with its bars (after which it switches to the next tab),
# and one when the whole window has been painted with the chart's bars. The script starts its own
# Xvfb (-displayfd picks a free display) and double; pin the whole run with taskset, e.g.
# `taskset -c 6,7 bench/chart_start.sh build-bench 10`: the program, the double and the X server
# then share those cores. Before each run of the terminal the script starts the least Qt Widgets
# program (bench/minimal_start.cpp, built here with the system's Qt) on the same display and
# prints its time to the first painted frame beside the terminal's, and the terminal's first
# painted chart as a multiple of it: the machine's load changes both alike.
set -euo pipefail
BUILD_DIR=${1:-build-bench}
RUNS=${2:-10}
PLATFORMS=${3:-xcb offscreen}
PROGRAM="$BUILD_DIR/host/pimo_desktop"
DOUBLE="$BUILD_DIR/tools/service_double/service_double"
[ -x "$PROGRAM" ] && [ -x "$DOUBLE" ] || { echo "build $PROGRAM and $DOUBLE first" >&2; exit 2; }

WORK=$(mktemp -d)
MINIMAL="$WORK/minimal_start"
DOUBLE_PID=""
XVFB_PID=""
cleanup() {
    [ -n "$DOUBLE_PID" ] && kill "$DOUBLE_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    [ -n "${KEEP_WORK:-}" ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

# shellcheck disable=SC2046
g++ -O2 -std=c++20 -fPIC "$(dirname "$0")/minimal_start.cpp" $(pkg-config --cflags --libs Qt6Widgets) \
    -o "$MINIMAL"

"$DOUBLE" 0 >"$WORK/port" &
DOUBLE_PID=$!
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(head -n1 "$WORK/port" | grep -oE '[0-9]+$')

DISPLAY_NAME=""
if [[ " $PLATFORMS " == *" xcb "* ]]; then
    command -v Xvfb >/dev/null || { echo "xcb needs Xvfb" >&2; exit 2; }
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 300); do [ -s "$WORK/display" ] && break; sleep 0.1; done
    DISPLAY_NAME=":$(head -n1 "$WORK/display")"
fi

# The epoch ms of the first line of `pattern` in `file`, as the time since `start`.
since() {
    local ms
    ms=$(grep -m1 "$1" "$2" | grep -oE 'epoch_ms=[0-9]+' | cut -d= -f2 || true)
    [ -n "$ms" ] && echo $((ms - $3)) || echo "-"
}

# The median, smallest and largest of the numbers on standard input.
spread() {
    sort -n | awk '{v[NR] = $1} END {
        if (NR == 0) { print "no run"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "median %s ms, %s-%s ms\n", m, v[1], v[NR] }'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
for platform in $PLATFORMS; do
    : >"$WORK/window.$platform"
    : >"$WORK/chart.$platform"
    : >"$WORK/minimal.$platform"
    : >"$WORK/ratio.$platform"
    for run in $(seq "$RUNS"); do
        PROFILE="$WORK/profile.$platform.$run"
        OUT="$WORK/out.$platform.$run"
        mkdir -p "$PROFILE/ZOLN"
        # Runs follow each other within the single-instance lock's 10 s.
        echo '{"allow_multi_instance":true}' >"$PROFILE/ZOLN/settings.json"
        cat >"$PROFILE/ZOLN/chart_state.json" <<'JSON'
{"symbol":"EURUSD","period":"M15","showGrid":true,"showVolume":true,"indicators":[{"type":"MA","period":20,"color":4286277870,"dashed":false},{"type":"BOLL","period":20,"color":4294940672,"dashed":false},{"type":"RSI","period":14,"color":4278255360,"dashed":false}],"saved_at":"2026-01-01T00:00:00.000","drawTool":"none","drawObjects":[],"tabs":[{"symbol":"EURUSD","period":"M15"},{"symbol":"GBPUSD","period":"H1"},{"symbol":"XAUUSD","period":"M5"},{"symbol":"USDJPY","period":"H4"}],"activeTab":0}
JSON
        START=$(date +%s%3N)
        HOME="$PROFILE" QT_QPA_PLATFORM=$platform DISPLAY=$DISPLAY_NAME \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" timeout 30 "$MINIMAL" >"$OUT.minimal" 2>&1 || true
        MINIMAL_MS=$(since '\[MinimalStart\] window painted' "$OUT.minimal" "$START")
        START=$(date +%s%3N)
        # No session bus: the keyring lookup of the login store would wait for its time-out.
        APPDATA="$PROFILE" HOME="$PROFILE" QT_QPA_PLATFORM=$platform DISPLAY=$DISPLAY_NAME \
        ZOLN_CHART_START_PROBE=1 DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" \
        QT_MESSAGE_PATTERN="%{time process} %{message}" \
        ZOLN_API_HOST="http://127.0.0.1:$PORT" ZOLN_MARKET_HOST="http://127.0.0.1:$PORT" \
            "$PROGRAM" >"$OUT" 2>&1 &
        PID=$!
        for _ in $(seq 300); do
            grep -q 'all tabs shown' "$OUT" 2>/dev/null && grep -q 'window painted' "$OUT" && break
            sleep 0.1
        done
        kill "$PID" 2>/dev/null || true
        wait "$PID" 2>/dev/null || true
        WINDOW=$(since '\[ChartStart\] window painted' "$OUT" "$START")
        CHART=$(since '\[ChartStart\] tab' "$OUT" "$START")
        RSS=$(grep '\[ChartStart\] tab' "$OUT" | grep -oE 'rss_mb=[0-9.]+' | cut -d= -f2 |
            paste -sd' ' || true)
        [ "$WINDOW" != "-" ] && echo "$WINDOW" >>"$WORK/window.$platform"
        [ "$CHART" != "-" ] && echo "$CHART" >>"$WORK/chart.$platform"
        [ "$MINIMAL_MS" != "-" ] && echo "$MINIMAL_MS" >>"$WORK/minimal.$platform"
        RATIO=-
        if [ "$CHART" != "-" ] && [ "$MINIMAL_MS" != "-" ] && [ "$MINIMAL_MS" -gt 0 ]; then
            RATIO=$(awk -v c="$CHART" -v m="$MINIMAL_MS" 'BEGIN { printf "%.2f", c / m }')
            echo "$RATIO" >>"$WORK/ratio.$platform"
        fi
        echo "$platform run $run: whole window painted $WINDOW ms, first painted chart $CHART ms" \
            "after start (minimal program $MINIMAL_MS ms, ${RATIO}x); resident MB after tabs 1-4:" \
            "${RSS:--}"
    done
    echo "$platform whole window: $(spread <"$WORK/window.$platform")"
    echo "$platform first chart: $(spread <"$WORK/chart.$platform")"
    echo "$platform minimal program: $(spread <"$WORK/minimal.$platform")"
    echo "$platform first chart / minimal program: $(spread <"$WORK/ratio.$platform" | sed 's/ ms//g')"
done
