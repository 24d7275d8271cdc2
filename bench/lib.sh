# shellcheck shell=bash
# What the benchmarks share, sourced. `$work` is the caller's work directory.

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Appends the seconds of one run of COMMAND to FILE.
timed() {  # FILE COMMAND...
    /usr/bin/time -o "$work/t" -f '%e' "${@:2}" >/dev/null 2>&1 || true
    cat "$work/t" >>"$1"
}

# The mail shop: `mail_shop BIN_DIR WORK` makes WORK/mail (gen_data's
# 1,000 customers of names of their own, 10,000 transactions), WORK/contacts.csv (an address for
# each), a certificate and the tests' aiosmtpd server on loopback (its pid in $server, for the
# caller's trap to end), and WORK/mail.conf to mail through it.
mail_shop() {  # BIN_DIR WORK
    local bin=$1 work=$2 top
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    mkdir -p "$work/mail" "$work/server"
    "$bin/gen_data" --customers 1000 --distinct --transactions 10000 --chosen 10 "$work/mail" >/dev/null
    "$bin/acctstmt-batch" --dir "$work/mail" --list --format csv 2>/dev/null |
        awk -F, 'NR > 1 { printf "%s,%s,c%s@example.com\n", $2, $3, $1 } NR == 1 { print "last_name,first_name,email" }' \
            >"$work/contacts.csv"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
        -subj /CN=localhost -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" 2>/dev/null
    /usr/bin/python3 "$top/tests/e2e/lib/smtp_server.py" --dir "$work/server" --cert "$work/cert.pem" \
        --key "$work/key.pem" 2>/dev/null &
    # shellcheck disable=SC2034 # the caller's, for its trap
    server=$!
    for _ in $(seq 100); do [[ -s $work/server/port ]] && break; sleep 0.1; done
    printf '%s\n' "url = smtp://127.0.0.1:$(cat "$work/server/port")" 'from = Shop <b@shop.example>' \
        "ca-file = $work/cert.pem" >"$work/mail.conf"
    chmod 600 "$work/mail.conf"
}
