# Sourced by the session scripts of this folder. Needs $session_name set (for messages).

die() { echo "$session_name: $*" >&2; exit 1; }

wait_for() { # seconds command...
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}
