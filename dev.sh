#!/usr/bin/env bash
# Two commands, each doing all of its own set-up on a fresh Debian 12 machine:
#   ./dev.sh demo   build and run the terminal against the service double
#   ./dev.sh test   build and run every test
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ccache pkg-config
    qt6-base-dev qt6-websockets-dev qt6-httpserver-dev qcoro-qt6-dev nlohmann-json3-dev
    qtkeychain-qt6-dev libsodium-dev libgl-dev xvfb xauth fonts-wqy-microhei fonts-tlwg-loma-otf)
BUILD_DIR=${ZOLN_BUILD_DIR:-build}
JOBS=${ZOLN_JOBS:-$(nproc)}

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

configure_and_build() {
    install_missing "${PACKAGES[@]}"
    export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
    # Clones in other folders share the cache.
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug "$@"
    fi
    cmake --build "$BUILD_DIR" -j "$JOBS"
}

# A display for the window: the real one when there is one, else a private Xvfb.
ensure_display() {
    if [ -n "${DISPLAY:-}" ]; then return 0; fi
    export DISPLAY=:77
    Xvfb "$DISPLAY" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
    sleep 1
    echo "No display found: the terminal runs on the virtual display $DISPLAY."
}

cmd_test() {
    configure_and_build
    export QT_QPA_PLATFORM=offscreen
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
}

cmd_demo() {
    configure_and_build
    ensure_display
    local profile="$PWD/$BUILD_DIR/demo-profile"
    mkdir -p "$profile"
    local port_file
    port_file=$(mktemp)
    "$BUILD_DIR/tools/service_double/service_double" 0 >"$port_file" &
    local double_pid=$!
    trap 'kill "$double_pid" 2>/dev/null || true; kill "${XVFB_PID:-}" 2>/dev/null || true' EXIT
    for _ in $(seq 50); do [ -s "$port_file" ] && break; sleep 0.1; done
    local port
    port=$(head -n1 "$port_file" | grep -oE '[0-9]+$')
    echo "Service double on 127.0.0.1:$port; profile in $profile"
    APPDATA="$profile" \
    ZOLN_API_HOST="http://127.0.0.1:$port" ZOLN_MARKET_HOST="http://127.0.0.1:$port" \
        "$BUILD_DIR/host/pimo_desktop"
}

case "${1:-}" in
    test) cmd_test ;;
    demo) cmd_demo ;;
    *) echo "usage: $0 demo|test" >&2; exit 2 ;;
esac
