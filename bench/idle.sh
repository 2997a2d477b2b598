#!/usr/bin/env bash
# The terminal at rest: signed in against the service double (the login restored from auth.json,
# its token asked of the double's login route), on an X11 display of its own (a private Xvfb, Qt's
# xcb platform), with nothing moving but the polled prices. After a settling time the script reads
# the program's processor time (user and system, /proc/PID/stat) over SECONDS and prints it as a
# share of one core. Several build folders are measured in turn (A B A B ... ROUNDS times), each
# start on a fresh profile and a fresh double:
#
#   bench/idle.sh SECONDS ROUNDS BUILD_DIR [BUILD_DIR...]
#       e.g. taskset -c 6 bench/idle.sh 600 1 ../ref/build-bench build-bench
#
# Each BUILD_DIR must hold host/pimo_desktop and tools/service_double/service_double (best a
# Release build without sanitizers). Pin the whole run with taskset: the program, the double and
# the X server then share those cores. Target: at most 0.6 % of a core.
set -euo pipefail
SECONDS_MEASURED=${1:?seconds}
ROUNDS=${2:?rounds}
shift 2
[ $# -gt 0 ] || { echo "name at least one build folder" >&2; exit 2; }
SETTLE=${IDLE_SETTLE:-20}
TICKS=$(getconf CLK_TCK)
WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${KEEP_WORK:-}" ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

# The program's user and system time in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
PIDS+=($!)
for _ in $(seq 300); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { echo "Xvfb did not start" >&2; exit 2; }
DISPLAY_NAME=":$(head -n1 "$WORK/display")"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; ${SETTLE} s settling," \
    "${SECONDS_MEASURED} s measured"
for round in $(seq "$ROUNDS"); do
    for build in "$@"; do
        RUN="$WORK/$round.$(basename "$(dirname "$(realpath "$build")")")"
        mkdir -p "$RUN/ZOLN"
        "$build/tools/service_double/service_double" 0 >"$RUN/port" 2>"$RUN/double.log" &
        DOUBLE_PID=$!
        PIDS+=("$DOUBLE_PID")
        for _ in $(seq 300); do [ -s "$RUN/port" ] && break; sleep 0.1; done
        PORT=$(head -n1 "$RUN/port" | grep -oE '[0-9]+$')
        LOGIN=$(curl -s -X POST -H 'Content-Type: application/json' \
            -d '{"username":"trader","password":"trader-pass"}' \
            "http://127.0.0.1:$PORT/api/v1/auth/login")
        TOKEN=$(echo "$LOGIN" | python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["token"])')
        echo '{"allow_multi_instance":true}' >"$RUN/ZOLN/settings.json"
        # A token in clear is an older file's form: the terminal reads it and validates it.
        cat >"$RUN/ZOLN/auth.json" <<JSON
{"token":"$TOKEN","userId":1001,"email":"trader","accountType":"demo","accountNumber":"D-1001",
 "marginType":"tier","isDemo":true,"rememberPassword":false,"password":null}
JSON
        # No session bus: the keyring lookup of the login store would wait for its time-out.
        APPDATA="$RUN" HOME="$RUN" QT_QPA_PLATFORM=xcb DISPLAY=$DISPLAY_NAME \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" \
        ZOLN_API_HOST="http://127.0.0.1:$PORT" ZOLN_MARKET_HOST="http://127.0.0.1:$PORT" \
            "$build/host/pimo_desktop" >"$RUN/out" 2>&1 &
        PID=$!
        PIDS+=("$PID")
        sleep "$SETTLE"
        if ! grep -q 'isLoggedIn=true' "$RUN/ZOLN/auth_debug.log" 2>/dev/null; then
            echo "$build: the login was not restored (see $RUN)" >&2
            KEEP_WORK=1
            exit 1
        fi
        BEFORE=$(cpu_ticks "$PID")
        sleep "$SECONDS_MEASURED"
        AFTER=$(cpu_ticks "$PID")
        kill "$PID" "$DOUBLE_PID" 2>/dev/null || true
        wait "$PID" "$DOUBLE_PID" 2>/dev/null || true
        awk -v b="$build" -v r="$round" -v t=$((AFTER - BEFORE)) -v hz="$TICKS" \
            -v s="$SECONDS_MEASURED" 'BEGIN {
                printf "round %s %s: %.3f %% of a core (%.2f s of %s s)\n", r, b,
                    100 * t / hz / s, t / hz, s }'
    done
done
