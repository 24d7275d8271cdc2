# shellcheck shell=bash
# The tests' mail server (smtp_server.py, aiosmtpd) on loopback, for the scripts of the
# month-end run by mail. Source it after common.sh (it uses $work and stop_processes):
#
#   smtp_certificate              $work/cert.pem and $work/key.pem for localhost and 127.0.0.1
#   smtp_start DIR ARGS...        a server keeping its messages in DIR; its port in $port
#   start_server DIR ARGS...      the same, and $work/mail.conf to mail the shop's through it
#   smtp_stop                     every server started, stopped
#   smtp_messages DIR...          how many messages the servers of DIR... kept

: "${work:?work must name the scratch directory of common.sh}"
smtp_pids=()
port=""

smtp_certificate() {
    # Made two days back and valid for 400: a test that sets the clock a few days either way
    # (a month's last minute) still trusts it.
    faketime -f -2d openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
        -days 400 -subj /CN=localhost -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
        2>/dev/null
}

smtp_start() {  # DIR ARGS...
    local dir=$1 i
    shift
    mkdir -p "$dir"
    /usr/bin/python3 "$SOURCE_DIR/tests/e2e/lib/smtp_server.py" --dir "$dir" \
        --cert "$work/cert.pem" --key "$work/key.pem" "$@" 2>"$dir/server.err" &
    smtp_pids+=($!)
    for ((i = 0; i < 100; i++)); do
        [[ -s $dir/port ]] && break
        sleep 0.1
    done
    # shellcheck disable=SC2034 # read by the caller
    port=$(cat "$dir/port")
}

start_server() {  # DIR ARGS...
    smtp_start "$@"
    printf '%s\n' "url = smtp://127.0.0.1:$port" 'from = Shop Billing <billing@shop.example>' \
        "ca-file = $work/cert.pem" >"$work/mail.conf"
    chmod 600 "$work/mail.conf"
}

smtp_stop() {
    stop_processes "${smtp_pids[@]}"
    smtp_pids=()
}

smtp_messages() { find "$@" -name '*.eml' 2>/dev/null | wc -l; }
