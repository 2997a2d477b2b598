#!/usr/bin/env bash
# Two commands, each doing all of its own set-up on a fresh Debian 12 machine:
#   ./dev.sh demo   build and run the terminal against the service double
#   ./dev.sh test   build and run every test
#   ./dev.sh test-windows   only the Windows host and units: mingw-w64 build, tests under Wine
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ccache pkg-config
    qt6-base-dev qt6-websockets-dev qt6-svg-dev qt6-translations-l10n qcoro-qt6-dev
    nlohmann-json3-dev
    qtkeychain-qt6-dev libsodium-dev libgl-dev xvfb xauth fonts-wqy-microhei fonts-tlwg-loma-otf
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 wine64
    osslsigncode openssl)
# The tests build with AddressSanitizer and UndefinedBehaviorSanitizer in one tree; the demo has a
# plain tree of its own with only the terminal and the double.
BUILD_DIR=${ZOLN_BUILD_DIR:-build}
# The Windows host and units, cross-built with mingw-w64; their tests run under Wine.
WINDOWS_BUILD_DIR=$BUILD_DIR/windows
DEMO_BUILD_DIR=${ZOLN_DEMO_BUILD_DIR:-build-demo}
JOBS=${ZOLN_JOBS:-$(nproc)}
XVFB_PID=""
XVFB_STARTED_PID=""
XVFB_STARTED_DISPLAY=""
WINE_XVFB_PID=""
DOUBLE_PID=""

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build DIR BUILD_TYPE "CMAKE OPTIONS" [TARGET...]
configure_and_build() {
    local dir=$1 type=$2 options=$3
    shift 3
    install_missing "${PACKAGES[@]}"
    export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
    # Clones in other folders share the cache (precompiled headers, when switched on, need the
    # sloppiness).
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    # shellcheck disable=SC2086
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" $options >/dev/null
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$dir" -j "$JOBS" "${targets[@]}"
}

stop_children() {
    [ -n "$DOUBLE_PID" ] && kill "$DOUBLE_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    [ -n "$WINE_XVFB_PID" ] && kill "$WINE_XVFB_PID" 2>/dev/null
    return 0
}
trap stop_children EXIT

# start_xvfb GEOMETRY: a private Xvfb on a display it picks itself; sets XVFB_STARTED_PID and
# XVFB_STARTED_DISPLAY, or stops the script when the server does not come up.
start_xvfb() {
    local geometry=$1 number_file
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    XVFB_STARTED_PID=$!
    for _ in $(seq 100); do
        [ -s "$number_file" ] && break
        kill -0 "$XVFB_STARTED_PID" 2>/dev/null || break
        sleep 0.1
    done
    local number
    number=$(tr -dc '0-9' <"$number_file")
    rm -f "$number_file"
    if [ -z "$number" ] || ! kill -0 "$XVFB_STARTED_PID" 2>/dev/null; then
        kill "$XVFB_STARTED_PID" 2>/dev/null || true
        echo "Xvfb did not start: no virtual display for the window." >&2
        exit 1
    fi
    XVFB_STARTED_DISPLAY=":$number"
}

# A display for the window: the real one when there is one, else a private Xvfb.
ensure_display() {
    if [ -n "${DISPLAY:-}" ]; then return 0; fi
    start_xvfb 1600x900x24
    XVFB_PID=$XVFB_STARTED_PID
    export DISPLAY=$XVFB_STARTED_DISPLAY
    echo "No display found: the terminal runs on the virtual display $DISPLAY (see README to watch it)."
}

cmd_test() {
    # Optimised, as users run it: a coroutine frame or temporary freed too early shows only there.
    configure_and_build "$BUILD_DIR" RelWithDebInfo "-DZOLN_SANITIZE=ON -DZOLN_BUILD_TESTS=ON"
    export QT_QPA_PLATFORM=offscreen
    # Qt and the system libraries keep memory until exit on purpose; leaks are not what this run
    # looks for.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
    windows_tests
}

# The Windows programs under Wine, always on a private display of their own.
windows_tests() {
    configure_and_build "$WINDOWS_BUILD_DIR" Debug \
        "-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64.cmake -DZOLN_WINDOWS_UNITS=ON"
    start_xvfb 2560x1600x24
    WINE_XVFB_PID=$XVFB_STARTED_PID
    DISPLAY=$XVFB_STARTED_DISPLAY ctest --test-dir "$WINDOWS_BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
}

cmd_demo() {
    configure_and_build "$DEMO_BUILD_DIR" Debug "-DZOLN_SANITIZE=OFF -DZOLN_BUILD_TESTS=OFF" \
        pimo_desktop service_double
    ensure_display
    local profile="$PWD/$DEMO_BUILD_DIR/demo-profile"
    mkdir -p "$profile"
    local port_file
    port_file=$(mktemp)
    "$DEMO_BUILD_DIR/tools/service_double/service_double" 0 >"$port_file" &
    DOUBLE_PID=$!
    for _ in $(seq 50); do [ -s "$port_file" ] && break; sleep 0.1; done
    local port
    port=$(head -n1 "$port_file" | grep -oE '[0-9]+$')
    echo "Service double on 127.0.0.1:$port; profile in $profile"
    APPDATA="$profile" \
    ZOLN_API_HOST="http://127.0.0.1:$port" ZOLN_MARKET_HOST="http://127.0.0.1:$port" \
        "$DEMO_BUILD_DIR/host/pimo_desktop"
}

case "${1:-}" in
    test) cmd_test ;;
    test-windows) windows_tests ;;
    demo) cmd_demo ;;
    *) echo "usage: $0 demo|test|test-windows" >&2; exit 2 ;;
esac
