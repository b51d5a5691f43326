# Sourced by the session scripts of this folder. Needs $session_name set (for messages).

die() { echo "$session_name: $*" >&2; exit 1; }

wait_for() { # seconds command...
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# Ends the processes listed in DIR/pids, the last started first (so a desktop's panel and window
# manager go before its X server), and removes DIR.
stop_listed() { # DIR
    local dir=$1
    [ -d "$dir" ] || return 0
    if [ -f "$dir/pids" ]; then
        tac "$dir/pids" | while read -r pid; do kill "$pid" 2>/dev/null || true; done
        tac "$dir/pids" | while read -r pid; do
            for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
            kill -9 "$pid" 2>/dev/null || true
        done
    fi
    rm -rf "$dir"
}
