# shellcheck shell=bash
# A private CUPS scheduler for one test: its configuration, spool, logs and socket in a
# directory of its own, a raw queue whose device is a capture backend that keeps every job's
# bytes in a file, and CUPS_SERVER pointing at it. The scheduler is stopped when the script
# exits (the caller's EXIT trap calls cups_stop).
#
#   source "$SOURCE_DIR/tests/e2e/lib/common.sh"   # first: cups_stop uses its stop_processes
#   source "$SOURCE_DIR/tests/e2e/lib/cups.sh"
#   cups_start "$dir"              # the scheduler, ready for requests
#   cups_queue NAME                # a raw queue; its jobs land in $CUPS_DIR/capture/NAME/job-N.prn
#                                  # (and their titles in job-N.title)
#   cups_crash                     # the scheduler killed outright, its queued jobs lost
#   cups_restart                   # the scheduler started again on the same configuration
#   cups_setting LINE              # a line added to its configuration, the scheduler restarted
#   cups_captured NAME             # how many jobs the queue's capture holds
#   cups_wait_captured NAME N      # waits (30 s at most) until it holds N
#   cups_stop

cups_start() {  # DIR
    CUPS_DIR=$1
    mkdir -p "$CUPS_DIR"/{run,spool,cache,state,temp,log,capture,bin}
    chmod 755 "$CUPS_DIR"
    chmod 777 "$CUPS_DIR/run" "$CUPS_DIR/capture"
    # As root the scheduler gives its work to lp, as an installed one does; as anyone else it
    # runs as that user, which CUPS allows for a scheduler of one's own.
    local user=lp group=lp system_group=root
    if [[ $(id -u) == 0 ]]; then
        chown lp:lp "$CUPS_DIR"/{spool,cache,state,temp,log}
    else
        user=$(id -un)
        group=$(id -gn)
        system_group=$group
    fi
    # The server's programs, with a backend of the test's own.
    local entry
    for entry in /usr/lib/cups/*; do
        [[ $(basename "$entry") == backend ]] || ln -s "$entry" "$CUPS_DIR/bin/"
    done
    mkdir "$CUPS_DIR/bin/backend"
    cat >"$CUPS_DIR/bin/backend/capture" <<'SH'
#!/bin/sh
# With no arguments: what this backend is. As a job: job-id user title copies options [file].
if [ $# -eq 0 ]; then
    echo 'direct capture "Unknown" "Test capture"'
    exit 0
fi
dir=${DEVICE_URI#capture:}
printf '%s\n' "$3" >"$dir/job-$1.title"
if [ $# -ge 6 ]; then cat "$6"; else cat; fi >"$dir/job-$1.tmp" && mv "$dir/job-$1.tmp" "$dir/job-$1.prn"
SH
    chmod 755 "$CUPS_DIR/bin/backend/capture"
    # Driverless queues reach their printers through CUPS's own IPP backend.
    ln -s /usr/lib/cups/backend/ipp "$CUPS_DIR/bin/backend/ipp"
    cat >"$CUPS_DIR/cupsd.conf" <<EOC
Listen $CUPS_DIR/run/cups.sock
LogLevel ${CUPS_LOG_LEVEL:-warn}
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
EOC
    cat >"$CUPS_DIR/cups-files.conf" <<EOC
ServerRoot $CUPS_DIR
RequestRoot $CUPS_DIR/spool
CacheDir $CUPS_DIR/cache
StateDir $CUPS_DIR/state
TempDir $CUPS_DIR/temp
ServerBin $CUPS_DIR/bin
DataDir /usr/share/cups
ErrorLog $CUPS_DIR/log/error_log
AccessLog $CUPS_DIR/log/access_log
PageLog $CUPS_DIR/log/page_log
Printcap $CUPS_DIR/printcap
FileDevice Yes
User $user
Group $group
SystemGroup $system_group
EOC
    export CUPS_SERVER="$CUPS_DIR/run/cups.sock"
    cups_launch
}

# The scheduler of $CUPS_DIR started, ready for requests.
cups_launch() {
    cupsd -f -c "$CUPS_DIR/cupsd.conf" -s "$CUPS_DIR/cups-files.conf" </dev/null >>"$CUPS_DIR/log/cupsd.out" 2>&1 &
    CUPS_PID=$!
    local waited=0
    # lpstat -r succeeds either way; what it says is the answer.
    until [[ $(lpstat -r 2>/dev/null) == "scheduler is running" ]]; do
        if ((waited >= 100)) || ! kill -0 "$CUPS_PID" 2>/dev/null; then
            echo "cupsd did not start:" >&2
            cat "$CUPS_DIR/log/cupsd.out" "$CUPS_DIR/log/error_log" >&2 2>/dev/null
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

# A crash, a power cut: the scheduler killed outright, and with it what it had of its jobs (the
# spool and the job cache), so that a restarted one gives their ids to new jobs.
cups_crash() {
    [[ -n ${CUPS_PID:-} ]] || return 0
    kill -KILL "$CUPS_PID" 2>/dev/null || true
    wait "$CUPS_PID" 2>/dev/null || true
    CUPS_PID=""
    rm -rf "${CUPS_DIR:?}"/spool/* "$CUPS_DIR/cache/job.cache" "$CUPS_DIR/run/cups.sock"
}

cups_restart() { cups_launch; }

# cups_setting LINE: the line added to the scheduler's configuration, the scheduler restarted.
cups_setting() {
    if [[ -n ${CUPS_PID:-} ]]; then
        kill -TERM "$CUPS_PID" 2>/dev/null || true
        wait "$CUPS_PID" 2>/dev/null || true
    fi
    printf '%s\n' "$1" >>"$CUPS_DIR/cupsd.conf"
    cups_launch
}

cups_queue() {  # NAME
    mkdir -p "$CUPS_DIR/capture/$1"
    chmod 777 "$CUPS_DIR/capture/$1"
    # Raw queues are deprecated, and lpadmin says so; any other word is shown.
    lpadmin -p "$1" -E -v "capture:$CUPS_DIR/capture/$1" -m raw 2>&1 | grep -v -i deprecated >&2 || true
    lpstat -p "$1" >/dev/null
}

# cups_printer NAME MODE: a driverless queue for a test printer of its own (ipp_printer.py
# MODE) on a loopback port; the printer keeps the documents it takes in
# $CUPS_DIR/printer/NAME/job-N.pdf (or .pwg) and is stopped by cups_stop.
cups_printer() {  # NAME MODE
    local dir="$CUPS_DIR/printer/$1" waited=0
    mkdir -p "$dir"
    /usr/bin/python3 "$SOURCE_DIR/tests/e2e/lib/ipp_printer.py" "$2" "$dir" "$dir/port" \
        </dev/null >"$dir/log" 2>&1 &
    CUPS_PRINTER_PIDS+=("$!")
    until [[ -s $dir/port ]]; do
        ((waited++ < 100)) || { echo "the test printer did not start:" >&2; cat "$dir/log" >&2; return 1; }
        sleep 0.1
    done
    lpadmin -p "$1" -E -v "ipp://127.0.0.1:$(cat "$dir/port")/ipp/print" -m everywhere
    lpstat -p "$1" >/dev/null
}

cups_captured() { find "$CUPS_DIR/capture/$1" -name 'job-*.prn' | wc -l; }

cups_wait_captured() {  # NAME N
    local waited=0
    while (($(cups_captured "$1") < $2)); do
        ((waited++ < 300)) || return 1
        sleep 0.1
    done
}

# The number of jobs of the queue that CUPS has not finished.
cups_pending() { lpstat -o "$1" 2>/dev/null | wc -l; }

CUPS_PRINTER_PIDS=()

cups_stop() {
    stop_processes "${CUPS_PRINTER_PIDS[@]}"
    CUPS_PRINTER_PIDS=()
    [[ -n ${CUPS_PID:-} ]] || return 0
    stop_processes "$CUPS_PID"
    CUPS_PID=""
}
