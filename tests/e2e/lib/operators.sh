# shellcheck shell=bash
# The shop's operators and group that a script's cases make (as root), taken away with
# everything else: source it, add to `operators` and set `shop_group` as they are made, and call
# remove_operators from the script's EXIT trap. A user's own group made with it goes too.
operators=()
shop_group=""

remove_operators() {
    local who
    for who in "${operators[@]}"; do userdel "$who" 2>/dev/null || true; done
    for who in "${operators[@]}"; do groupdel "$who" 2>/dev/null || true; done
    [[ -z $shop_group ]] || groupdel "$shop_group" 2>/dev/null || true
}
