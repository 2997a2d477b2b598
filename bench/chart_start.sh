#!/usr/bin/env bash
# Start of the terminal with four chart tabs restored from chart_state.json, against the service
# double: the time from the program's start to the first painted chart, and the resident memory
# after each of the four tabs has been shown once (targets: 300 ms and 120 MB).
#
#   bench/chart_start.sh [BUILD_DIR] [RUNS]      (default build-bench, 5 runs)
#
# BUILD_DIR must hold host/pimo_desktop and tools/service_double/service_double (best a Release
# build without sanitizers). The program runs offscreen; ZOLN_CHART_START_PROBE makes the chart
# area write one "[ChartStart]" line per tab when it is first painted with its bars, and switch
# to the next tab.
set -euo pipefail
BUILD_DIR=${1:-build-bench}
RUNS=${2:-5}
PROGRAM="$BUILD_DIR/host/pimo_desktop"
DOUBLE="$BUILD_DIR/tools/service_double/service_double"
[ -x "$PROGRAM" ] && [ -x "$DOUBLE" ] || { echo "build $PROGRAM and $DOUBLE first" >&2; exit 2; }

WORK=$(mktemp -d)
DOUBLE_PID=""
cleanup() {
    [ -n "$DOUBLE_PID" ] && kill "$DOUBLE_PID" 2>/dev/null || true
    [ -n "${KEEP_WORK:-}" ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

"$DOUBLE" 0 >"$WORK/port" &
DOUBLE_PID=$!
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(head -n1 "$WORK/port" | grep -oE '[0-9]+$')

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
for run in $(seq "$RUNS"); do
    PROFILE="$WORK/profile$run"
    mkdir -p "$PROFILE/ZOLN"
    # Runs follow each other within the single-instance lock's 10 s.
    echo '{"allow_multi_instance":true}' >"$PROFILE/ZOLN/settings.json"
    cat >"$PROFILE/ZOLN/chart_state.json" <<'JSON'
{"symbol":"EURUSD","period":"M15","showGrid":true,"showVolume":true,"indicators":[{"type":"MA","period":20,"color":4286277870,"dashed":false},{"type":"BOLL","period":20,"color":4294940672,"dashed":false},{"type":"RSI","period":14,"color":4278255360,"dashed":false}],"saved_at":"2026-01-01T00:00:00.000","drawTool":"none","drawObjects":[],"tabs":[{"symbol":"EURUSD","period":"M15"},{"symbol":"GBPUSD","period":"H1"},{"symbol":"XAUUSD","period":"M5"},{"symbol":"USDJPY","period":"H4"}],"activeTab":0}
JSON
    START=$(date +%s%3N)
    # No session bus: the keyring lookup of the login store would wait for its time-out.
    APPDATA="$PROFILE" HOME="$PROFILE" QT_QPA_PLATFORM=offscreen ZOLN_CHART_START_PROBE=1 \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" QT_MESSAGE_PATTERN="%{time process} %{message}" \
    ZOLN_API_HOST="http://127.0.0.1:$PORT" ZOLN_MARKET_HOST="http://127.0.0.1:$PORT" \
        "$PROGRAM" >"$WORK/out$run" 2>&1 &
    PID=$!
    for _ in $(seq 300); do
        grep -q 'all tabs shown' "$WORK/out$run" 2>/dev/null && break
        sleep 0.1
    done
    kill "$PID" 2>/dev/null || true
    wait "$PID" 2>/dev/null || true
    FIRST=$(grep -m1 '\[ChartStart\] tab' "$WORK/out$run" | grep -oE 'epoch_ms=[0-9]+' | cut -d= -f2)
    if [ -z "$FIRST" ]; then
        echo "run $run: no chart painted"; continue
    fi
    RSS=$(grep '\[ChartStart\] tab' "$WORK/out$run" | grep -oE 'rss_mb=[0-9.]+' | cut -d= -f2 | paste -sd' ')
    echo "run $run: first painted chart $((FIRST - START)) ms after start; resident MB after tabs 1-4: $RSS"
done
