# shellcheck shell=bash
# The README's "Setting up a site", pasted as it stands into a clean Debian root (mmdebstrap)
# by its administrator (root, with sudo) and its operator alice: the package installed with
# apt, the shop's directory, the menu program, the demo, the month-end's settings and units,
# the run as systemd would start it, the report the morning after, and a purge that leaves the
# shop's data. What a root without a kernel of its own or a running systemd cannot do is done
# the way the system would: the printer's modules are not loaded, `systemctl edit` has its
# drop-in written where it writes it, and the service that `enable --now` would start is run
# by hand with its unit's directory, settings, user, group and umask.
#
#   site_steps README DEB WORK      (as root; fail() from the caller)

# The shell blocks of the README's section "Setting up a site", one a file: WORK/block-N.
site_blocks() {
    awk -v dir="$2" '
        /^## / { inside = ($0 == "## Setting up a site") }
        inside && /^```sh$/ { n++; file = dir "/block-" n; printf "" >file; next }
        inside && /^```$/ { file = ""; next }
        file != "" { print >>file }
        END { print n }' "$1"
}

site_steps() {
    local readme=$1 deb=$2 work=$3
    local root=$work/site-root log=$work/site.log
    command -v mmdebstrap >/dev/null || fail "site: no mmdebstrap (make deps-test installs it)"
    mmdebstrap --variant=apt --include=sudo,systemd bookworm "$root" >"$log" 2>&1 ||
        fail "site: mmdebstrap: $(tail -n 5 "$log")"
    mkdir -p "$root/root/build/package"
    cp "$deb" "$root/root/build/package/"
    # The shop's files as they come from the old machine, where the administrator stands.
    dpkg-deb --fsys-tarfile "$deb" | tar -x -O ./usr/share/doc/acctstmt/examples/names.dat \
        >"$root/root/names.dat"
    dpkg-deb --fsys-tarfile "$deb" | tar -x -O ./usr/share/doc/acctstmt/examples/master.DAT \
        >"$root/root/master.DAT"
    printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" >"$root/etc/hosts"
    # apt asks before it installs: the administrator answers yes.
    echo 'APT::Get::Assume-Yes "true";' >"$root/etc/apt/apt.conf.d/90answer-yes"

    local count
    count=$(site_blocks "$readme" "$root/root")
    (( count == 6 )) || fail "site: $count shell blocks in \"Setting up a site\", 6 expected"
    # What the editors are given to type: the run's options, and its user and group.
    cat >"$root/root/type-options" <<'EOF'
#!/bin/sh
sed -i 's/^OPTIONS=.*/OPTIONS=--output month.prn/' "$1"
EOF
    printf '[Service]\nUser=alice\nGroup=shop\n' >"$root/root/drop-in"
    chmod 755 "$root/root/type-options"

    # One script the root runs: each block as the README has it, but for the lines above.
    {
        echo 'set -euo pipefail; cd /root; export DEBIAN_FRONTEND=noninteractive; . /root/run-unit.sh'
        echo 'apt-get update -qq'   # a site's package lists are there; a fresh root's are not
        echo 'useradd -m -s /bin/bash alice'   # the operator, there before the shop
        echo 'export SUDO_EDITOR=/root/type-options'
        local n line
        for ((n = 1; n <= count; n++)); do
            echo "echo '--- block $n'"
            if grep -q 'vlpt -o printout.prn -- acctstmt' "$root/root/block-$n"; then
                # The operator tries the demo, the keys typed ahead: SMITH JOHN, no tag, no
                # other statement, then the menu's Quit.
                printf "printf 'SMITH\\\\rJOHN\\\\r\\\\rN3\\\\n' | runuser -u alice -- bash -euo pipefail -c %q\n" \
                    "cd; $(cat "$root/root/block-$n")"
                continue
            fi
            while IFS= read -r line; do
                case $line in
                    *modprobe* | */etc/modules-load.d/*)
                        printf 'echo %q\n' "not here (no kernel of its own): $line"
                        ;;
                    "sudo systemctl edit "*)
                        unit=${line#sudo systemctl edit }
                        unit=${unit%% *}
                        echo "install -D -m 644 /root/drop-in /etc/systemd/system/$unit.d/override.conf"
                        ;;
                    "sudo systemctl enable --now "*)
                        unit=${line#sudo systemctl enable --now }
                        unit=${unit%% *}
                        echo "sudo systemctl enable $unit"
                        echo "run_as_systemd_would ${unit%.timer}.service"
                        ;;
                    *) printf '%s\n' "$line" ;;
                esac
            done <"$root/root/block-$n"
        done
    } >"$root/root/steps.sh"
    cat >"$root/root/run-unit.sh" <<'EOF'
# The service as systemd starts it: its directory, its settings file, the drop-in's user and
# group, its umask.
run_as_systemd_would() {
    local unit=$1 instance template dir conf user group
    instance=${unit#*@}; instance=${instance%.service}
    template=/lib/systemd/system/${unit%%@*}@.service
    dir=$(systemd-escape --unescape --path "$instance")
    conf=$(sed -n 's/^EnvironmentFile=//p' "$template" | sed "s/%i/$instance/")
    user=$(sed -n 's/^User=//p' "/etc/systemd/system/$unit.d/override.conf")
    group=$(sed -n 's/^Group=//p' "/etc/systemd/system/$unit.d/override.conf")
    grep -qx 'WorkingDirectory=%f' "$template"
    grep -qx 'UMask=0007' "$template"
    # An environment file is KEY=VALUE lines, the value the rest of the line; $OPTIONS in
    # ExecStart is split at blanks.
    OPTIONS=$(sed -n 's/^OPTIONS=//p' "$conf") &&
        ( cd "$dir" && runuser -u "$user" -g "$group" -- env OPTIONS="$OPTIONS" \
            sh -c 'umask 0007; exec /usr/bin/acctstmt-batch $OPTIONS' ) >/root/unit.out 2>&1
}
EOF
    # Mounts of its own, gone with it: /proc and a pseudo-terminal device for vlpt.
    unshare --mount --propagation private bash -c '
        root=$1
        mount -t proc proc "$root/proc"
        mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
        ln -sf pts/ptmx "$root/dev/ptmx"
        chroot "$root" bash /root/steps.sh
    ' site "$root" >>"$log" 2>&1 || fail "site: the steps failed: $(tail -n 15 "$log")"

    # What each step left: the shop, the demo's printout, the month-end's run and its units.
    # Owners as the root's own users and groups name them.
    in_root_stat() { chroot "$root" stat -c "$1" "$2"; }
    [[ $(in_root_stat '%a %G' /srv/shop) == "2770 shop" ]] ||
        fail "site: /srv/shop is $(in_root_stat '%a %G' /srv/shop)"
    [[ -s $root/home/alice/demo/printout.prn ]] || fail "site: the demo printed nothing: $(tail -n 15 "$log")"
    grep -q 'SMITH' "$root/home/alice/demo/printout.prn" || fail "site: the demo's printout lacks SMITH"
    [[ -s $root/srv/shop/month.prn ]] || fail "site: the month-end run printed nothing: $(cat "$root/root/unit.out")"
    [[ $(in_root_stat '%a %U %G' /srv/shop/month.prn) == "660 alice shop" ]] ||
        fail "site: month.prn is $(in_root_stat '%a %U %G' /srv/shop/month.prn)"
    [[ -L $root/etc/systemd/system/timers.target.wants/acctstmt-month-end@srv-shop.timer ]] ||
        fail "site: the timer is not enabled"
    # The mail settings as the README makes them: root's, for the shop's group to read.
    [[ $(in_root_stat '%a %U %G' /etc/acctstmt/srv-shop-mail.conf) == "640 root shop" ]] ||
        fail "site: the mail settings are $(in_root_stat '%a %U %G' /etc/acctstmt/srv-shop-mail.conf)"
    chroot "$root" runuser -u alice -- cat /etc/acctstmt/srv-shop-mail.conf >/dev/null ||
        fail "site: alice cannot read the mail settings"
    cmp -s "$readme" <(zcat "$root/usr/share/doc/acctstmt/README.md.gz") ||
        fail "site: the package's README is not the one the steps came from"

    # The morning after, as the README says; then the package purged, the shop's data kept.
    chroot "$root" runuser -u alice -- bash -c 'cd /srv/shop && acctstmt-batch --report' \
        >"$work/report.out" 2>&1 || fail "site: acctstmt-batch --report: $(cat "$work/report.out")"
    grep -q 'is finished: 25 delivered, 0 open, 0 uncertain, 0 failed' "$work/report.out" ||
        fail "site: the report: $(cat "$work/report.out")"
    chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq acctstmt >>"$log" 2>&1 ||
        fail "site: apt-get purge: $(tail -n 5 "$log")"
    [[ ! -e $root/usr/bin/acctstmt && ! -e $root/lib/systemd/system/acctstmt-month-end@.service ]] ||
        fail "site: the purge left the programs"
    [[ -s $root/srv/shop/names.dat && -s $root/srv/shop/master.DAT ]] ||
        fail "site: the purge took the shop's data"
}
