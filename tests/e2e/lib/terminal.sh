# shellcheck shell=bash
# Helpers for end-to-end tests that drive a program in a real terminal: a detached tmux
# session of exactly 80x25 on a server of its own.
#
#   source "$SOURCE_DIR/tests/e2e/lib/terminal.sh"
#   tt_start "$BIN_DIR/acctstmt"           # runs in a fresh scratch dir, see TT_DIR
#   tt_wait_for "ENTER LASTNAME"           # waits until the screen shows it (or fails)
#   tt_send SMITH Enter                    # tmux key names, or literal text with tt_type
#   tt_send_hex 1b 5b 44                   # bytes exactly as a terminal sends them
#   tt_expect_at 5 2 "ENTER LASTNAME :SMITH"
#   tt_statement SMITH JOHN "A TAG"         # the three prompts, up to the question
#   status=$(tt_wait_exit)                 # the command's exit status
#
# Rows and columns count from 1. Every helper that checks something prints what it saw and
# returns non-zero when the check fails; tests run under `set -e` or check each call. The
# server, the session and TT_DIR are removed when the script exits (an EXIT trap).

set -u
export LC_ALL=C.UTF-8

TT_SOCKET="acctstmt-e2e-$$-${RANDOM}${RANDOM}"
TT_SESSION="main"
TT_TERM="${TT_TERM:-tmux-256color}"
TT_TIMEOUT="${TT_TIMEOUT:-10}"
TT_COLS="${TT_COLS:-80}"
TT_ROWS="${TT_ROWS:-25}"
TT_DIR="$(mktemp -d "${TMPDIR:-/tmp}/acctstmt-e2e.XXXXXX")"
# tmux leaves its socket behind when its server ends: the socket lives in a directory of the
# test's own, removed with it.
TMUX_TMPDIR="$(mktemp -d "${TMPDIR:-/tmp}/acctstmt-tmux.XXXXXX")"
export TMUX_TMPDIR

tt_tmux() { tmux -u -L "$TT_SOCKET" -f "$TT_DIR/.tmux.conf" "$@"; }

tt_cleanup() {
    tt_stop
    rm -rf "$TT_DIR" "$TMUX_TMPDIR"
}
trap tt_cleanup EXIT

# tt_stop: ends the session and its server, so that tt_start can begin another.
tt_stop() {
    local pid waited=0
    pid="$(tmux -L "$TT_SOCKET" display-message -p '#{pid}' 2>/dev/null)" || pid=""
    tmux -L "$TT_SOCKET" kill-server >/dev/null 2>&1 || true
    # kill-server returns before the server has let go of its socket: a session begun in
    # that moment joins the dying server and fails with "server exited unexpectedly".
    while [ -n "$pid" ] && tt_alive "$pid" && [ "$waited" -lt 100 ]; do
        sleep 0.05
        waited=$((waited + 1))
    done
}

# tt_alive PID: the process is there and not merely waiting to be reaped.
tt_alive() {
    local state
    state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 1
    [ "${state:0:1}" != Z ]
}

tt_fail() {
    echo "FAIL: $*" >&2
    return 1
}

# tt_start COMMAND [ARGS...]: the command runs in TT_DIR, in a pane of 80x25 (TT_COLS x
# TT_ROWS) with TERM set to TT_TERM. The pane stays after the command ends, so that its screen and status can be read.
tt_start() {
    cat >"$TT_DIR/.tmux.conf" <<EOF
set -g default-terminal "$TT_TERM"
set -g status off
set -g remain-on-exit on
set -g escape-time 0
set -g history-limit 0
EOF
    local cmd
    cmd="cd $(printf %q "$TT_DIR") && exec"
    local arg
    for arg in "$@"; do cmd+=" $(printf %q "$arg")"; done
    tt_tmux new-session -d -s "$TT_SESSION" -x "$TT_COLS" -y "$TT_ROWS" "$cmd"
    tt_tmux resize-window -t "$TT_SESSION" -x "$TT_COLS" -y "$TT_ROWS" >/dev/null 2>&1 || true
}

# tt_send KEY...: tmux key names (Enter, Left, C-c, Escape, ...) or text.
tt_send() { tt_tmux send-keys -t "$TT_SESSION" "$@"; }

# tt_type TEXT: the text literally, one key per character.
tt_type() { tt_tmux send-keys -t "$TT_SESSION" -l "$1"; }

# tt_send_hex HH...: these bytes, as a terminal would send them.
tt_send_hex() { tt_tmux send-keys -t "$TT_SESSION" -H "$@"; }

# tt_resize COLS ROWS: the terminal changes its size.
tt_resize() { tt_tmux resize-window -t "$TT_SESSION" -x "$1" -y "$2"; }

# tt_pane_pid: the process the pane started.
tt_pane_pid() { tt_tmux display-message -p -t "$TT_SESSION" '#{pane_pid}'; }

# tt_screen: the 25 rows, one per line, trailing blanks removed.
tt_screen() { tt_tmux capture-pane -p -t "$TT_SESSION"; }

# tt_row N: row N with its trailing blanks removed.
tt_row() { tt_screen | sed -n "${1}p"; }

# tt_text_at ROW COL LENGTH: that part of the row, blanks beyond the end included.
tt_text_at() {
    local line
    line="$(tt_row "$1")"
    line="$line$(printf '%*s' 80 '')"
    printf '%s' "${line:$(($2 - 1)):$3}"
}

# tt_cursor: "ROW COL" of the cursor.
tt_cursor() {
    tt_tmux display-message -p -t "$TT_SESSION" '#{cursor_y} #{cursor_x}' | awk '{print $1 + 1, $2 + 1}'
}

# tt_wait_for TEXT [SECONDS]: until the screen shows TEXT.
tt_wait_for() {
    local text="$1" limit="${2:-$TT_TIMEOUT}" waited=0
    while ! tt_screen | grep -qF -- "$text"; do
        if [ "$waited" -ge $((limit * 10)) ]; then
            echo "--- screen ---" >&2
            tt_screen >&2
            tt_fail "the screen did not show '$text' within ${limit}s"
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

# tt_wait_until COMMAND... : until the command succeeds (polled, with the same time-out).
tt_wait_until() {
    local waited=0
    while ! "$@"; do
        if [ "$waited" -ge $((TT_TIMEOUT * 10)) ]; then
            tt_fail "'$*' did not come true within ${TT_TIMEOUT}s"
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

# tt_expect_at ROW COL TEXT: the screen holds TEXT from (ROW, COL).
tt_expect_at() {
    local got
    got="$(tt_text_at "$1" "$2" "${#3}")"
    if [ "$got" != "$3" ]; then
        echo "--- screen ---" >&2
        tt_screen >&2
        tt_fail "at row $1, column $2: expected '$3', found '$got'"
        return 1
    fi
}

# tt_statement LAST FIRST [TAG]: answers the name and tag prompts of one statement run and
# waits for the print-another question.
tt_statement() {
    tt_wait_for "ENTER LASTNAME :" || return 1
    tt_type "$1"
    tt_send Enter
    tt_wait_for "FIRSTNAME :" || return 1
    tt_type "$2"
    tt_send Enter
    tt_wait_for "ENTER TAG MESSAGE" || return 1
    if [ -n "${3:-}" ]; then tt_type "$3"; fi
    tt_send Enter
    tt_wait_for "PRINT ANOTHER Y/N ----"
}

# tt_running: the command has not ended yet.
tt_running() { [ "$(tt_tmux display-message -p -t "$TT_SESSION" '#{pane_dead}')" != 1 ]; }

# tt_wait_exit [SECONDS]: waits for the command to end and prints its exit status ("signal N"
# when a signal ended it).
tt_wait_exit() {
    local limit="${1:-$TT_TIMEOUT}" waited=0 state
    # The pane can be dead a moment before its status is known. tmux 3.3 sometimes misses
    # the child's SIGCHLD when the terminal closed first, and leaves it unreaped: another
    # SIGCHLD to our own server makes it collect the status.
    while state="$(tt_tmux display-message -p -t "$TT_SESSION" '#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}')" &&
        [ "${state%%:*}" != 1 ] || [ "$state" = "1::" ]; do
        if [ "$waited" -ge $((limit * 10)) ]; then
            tt_fail "the command did not end within ${limit}s"
            return 1
        fi
        if [ "$state" = "1::" ] && [ $((waited % 5)) = 4 ]; then
            kill -s CHLD "$(tt_tmux display-message -p '#{pid}')" 2>/dev/null || true
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    state="${state#1:}"
    if [ -n "${state%%:*}" ]; then echo "${state%%:*}"; else echo "signal ${state#*:}"; fi
}
