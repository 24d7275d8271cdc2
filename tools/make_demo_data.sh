#!/usr/bin/env bash
# Makes the demo data of a small hardware and garden shop: examples/names.dat (customers,
# 133-byte records) and examples/master.DAT (transactions, 132-byte records), fixed-width
# text, no header, no separators, no line ends.
#
# The output is the same on every run: the only "randomness" is a fixed-seed generator, and
# the order comes from a byte-wise sort. Run it again after editing, and commit both files.
#
# Usage: tools/make_demo_data.sh [OUTPUT_DIR]   (default: examples/ beside this script)
set -euo pipefail
export LC_ALL=C

out_dir=${1:-"$(cd "$(dirname "$0")/.." && pwd)/examples"}
mkdir -p "$out_dir"

seed=20250117
# Next value of the generator, 0 <= value < $1, left in $rnd.
next() {
    seed=$(( (seed * 1103515245 + 12345) % 2147483648 ))
    rnd=$(( (seed / 65536) % $1 ))
}

# ---- customers --------------------------------------------------------------------------
# last|first|address 1|address 2|tail|phone|class|since|activity
# activity: normal, busy (more than a page of open items), none (no transactions yet),
# refund (an overpayment that was paid back), settled (everything cleared).
customers=(
"ABERNATHY|CLAIRE|14 ORCHARD LANE|BRIARWOOD|OH 45801|419-555-0142|A|03-12-1996|normal"
"BALDWIN|THOMAS|2290 COUNTY ROAD 9|BRIARWOOD|OH 45801|419-555-0177|A|07-01-2001|normal"
"CASTELLANO|RITA|88 MILL STREET|NORTH FORK|OH 45833|419-555-0110|B|11-20-2010|refund"
"DOUGHERTY|PATRICK|PO BOX 412|NORTH FORK|OH 45833|419-555-0163|A|05-05-1999|normal"
"EKSTROM|LARS|6 BIRCH COURT|BRIARWOOD|OH 45801|419-555-0195|A|09-14-2015|settled"
"FAIRWEATHER|GRACE|310 WEST MAIN|BRIARWOOD|OH 45801|419-555-0121|A|02-02-1994|normal"
"GUTIERREZ|MANUEL|1702 RIVER ROAD|OTTER CREEK|OH 45850|419-555-0188|B|06-18-2008|normal"
"HALVORSEN|INGRID|42 TANNERY HILL|OTTER CREEK|OH 45850|419-555-0136|A|10-30-2012|normal"
"IRWIN|DOUGLAS|977 STATE ROUTE 15|BRIARWOOD|OH 45801|419-555-0154|C|04-04-2020|normal"
"JANKOWSKI|STELLA|5 CHAPEL STREET|NORTH FORK|OH 45833|419-555-0119|A|08-08-1998|normal"
"KOWALCZYK|HENRY|KOWALCZYK FARMS|RR 2 BOX 60|OH 45850|419-555-0170|A|03-03-1991|busy"
"LINDQVIST|ASTRID|19 LAKEVIEW DRIVE|OTTER CREEK|OH 45850|419-555-0102|A|12-01-2017|normal"
"mcallister|fiona|301 elm street apt 2|briarwood|oh 45801|419-555-0129|B|01-09-2023|normal"
"NAKAMURA|KENJI|450 INDUSTRIAL PKWY|BRIARWOOD|OH 45801|419-555-0181|A|05-22-2005|normal"
"OYELARAN|BISI|27 SYCAMORE ROW|NORTH FORK|OH 45833|419-555-0147|A|09-09-2019|normal"
"PELLETIER|ANDRE|1200 OLD MILL ROAD|OTTER CREEK|OH 45850|419-555-0158|B|02-14-2003|normal"
"QUINLAN|MAUREEN|8 SCHOOLHOUSE LANE|BRIARWOOD|OH 45801|419-555-0166|A|07-07-2011|normal"
"ROSSITER|WALTER|63 DEPOT STREET|NORTH FORK|OH 45833|419-555-0133|A|11-11-1995|normal"
"SMITH|JOHN|224 CHESTNUT AVENUE|BRIARWOOD|OH 45801|419-555-0105|A|04-21-1993|normal"
"SMITHSON|JOAN|17 HAWTHORN CLOSE|BRIARWOOD|OH 45801|419-555-0192|A|06-30-2014|normal"
"TREMBLAY|LUCIE|PO BOX 88|OTTER CREEK|OH 45850|419-555-0114|A|03-27-2009|normal"
"UNDERWOOD|FRANCIS|4410 PRAIRIE ROAD|NORTH FORK|OH 45833|419-555-0173|C|10-02-2021|normal"
"VASQUEZ|ELENA|95 CANAL STREET|BRIARWOOD|OH 45801|419-555-0149|A|08-19-2016|normal"
"WHITAKER|SAMUEL|3 FERRY LANDING|OTTER CREEK|OH 45850|419-555-0185|A|01-25-2000|normal"
"YOUNGBLOOD|NORA|760 HIGHLAND AVENUE|NORTH FORK|OH 45833|419-555-0108|A|12-12-2024|none"
)

# ---- goods ------------------------------------------------------------------------------
# description|unit price in cents|delivery charge in cents (0: carried out)|largest quantity
goods=(
"GARDEN HOSE 50 FT|2499|0|2"
"LATEX PAINT WHITE 1 GAL|3195|0|6"
"EXTERIOR STAIN CEDAR 1 GAL|3850|0|4"
"LUMBER 2X4X8 PINE|489|2500|40"
"PLYWOOD 4X8 1/2 IN|4275|2500|12"
"DECK SCREWS 5 LB BOX|2850|0|4"
"WHEELBARROW 6 CU FT|11900|1500|1"
"PUSH MOWER 21 IN|32900|2000|1"
"EXTENSION CORD 25 FT|1799|0|3"
"POTTING SOIL 40 LB|899|0|10"
"TOPSOIL 1 CU YD BULK|3800|4500|5"
"MULCH HARDWOOD 2 CU FT|549|0|20"
"CORDLESS DRILL 18V KIT|14999|0|1"
"CHAIN LINK FENCE 50 FT|8950|3500|4"
"STEEL T POSTS 6 FT|675|1500|25"
"LAWN SEED SUN MIX 20 LB|6499|0|3"
"LADDER ALUMINUM 6 FT|8995|1000|1"
"SNOW SHOVEL ERGO|3299|0|2"
"ROCK SALT 50 LB|1250|1200|10"
"FURNACE FILTER 16X25|899|0|6"
"PVC PIPE 1 IN X 10 FT|729|0|12"
"FENCE STAPLES 1 LB|399|0|5"
"BARN PAINT RED 5 GAL|15900|0|2"
"WATER HEATER 40 GAL GAS|54900|7500|1"
)

declare -A day_of_month_start=([1]=0 [2]=31 [3]=59 [4]=90 [5]=120 [6]=151 [7]=181 [8]=212
    [9]=243 [10]=273 [11]=304 [12]=334 [13]=365)

# Day number (1..365 of 2025) to MM-DD-2025, left in $date.
date_of() {
    local d=$1 m=1
    while (( d > day_of_month_start[$((m + 1))] )); do m=$((m + 1)); done
    printf -v date '%02d-%02d-2025' "$m" "$((d - day_of_month_start[$m]))"
}

# Cents to a right-aligned amount text of 10 characters, left in $amount.
amount_of() {
    local c=$1 sign=""
    if (( c < 0 )); then sign="-"; c=$(( -c )); fi
    printf -v amount '%10s' "$sign$((c / 100)).$(printf '%02d' $((c % 100)))"
}

# ---- events -----------------------------------------------------------------------------
# Each event is one line "DAY SEQ|kind|customer|description|qty|net|tax|delivery|payment",
# sorted by day afterwards so that the customers' transactions interleave as in a real
# file. Amounts in cents; the tax is 7 per cent of the net amount.
events=()
seq_no=0
add_event() {
    seq_no=$((seq_no + 1))
    events+=("$(printf '%03d %04d' "$1" "$seq_no")|$2|$3|$4|$5|$6|$7|$8|$9")
}

# One purchase of customer $1 on day $2; $3 = 1 makes it settled (a matching settled
# payment follows). The gross amount is left in $gross.
purchase() {
    local cust=$1 day=$2 settled=$3
    next "${#goods[@]}"
    local desc price delivery maxq
    IFS='|' read -r desc price delivery maxq <<<"${goods[$rnd]}"
    next "$maxq"; local qty=$((rnd + 1))
    local net=$((price * qty))
    local tax=$(( (net * 7 + 50) / 100 ))
    gross=$((net + tax + delivery))
    if (( settled )); then
        add_event "$day" P "$cust" "CLEARED $desc" "$qty" "$net" "$tax" "$delivery" 0
        next 20
        add_event "$((day + 5 + rnd))" R "$cust" "CLEARED PAYMENT" 0 0 0 0 "$gross"
    else
        add_event "$day" P "$cust" "$desc" "$qty" "$net" "$tax" "$delivery" 0
    fi
}

for ((c = 0; c < ${#customers[@]}; c++)); do
    activity=${customers[$c]##*|}
    case $activity in
        none) continue ;;
        busy)
            # A farm on account all year: far more than one page of open items.
            day=4; owed=0
            for ((i = 0; i < 44; i++)); do
                purchase "$c" "$day" 0; owed=$((owed + gross))
                if (( i % 9 == 8 )); then
                    pay=$(( owed / 2 / 10000 * 10000 ))
                    if (( pay > 0 )); then
                        add_event "$((day + 3))" R "$c" "PAYMENT ON ACCOUNT" 0 0 0 0 "$pay"
                        owed=$((owed - pay))
                    fi
                fi
                next 6; day=$((day + 4 + rnd))
            done
            continue ;;
    esac
    next 60; day=$((rnd + 1))
    next 4; settled_count=$((rnd + 2))
    next 6; open_count=$((rnd + 2))
    [[ $activity == settled ]] && open_count=0
    for ((i = 0; i < settled_count; i++)); do
        purchase "$c" "$day" 1
        next 25; day=$((day + 10 + rnd))
    done
    owed=0
    for ((i = 0; i < open_count; i++)); do
        purchase "$c" "$day" 0; owed=$((owed + gross))
        next 20; day=$((day + 6 + rnd))
    done
    if (( open_count > 0 )); then
        # A round payment on account that leaves something owing.
        pay=$(( owed / 3 / 1000 * 1000 ))
        if (( pay > 0 )); then add_event "$day" R "$c" "PAYMENT ON ACCOUNT" 0 0 0 0 "$pay"; fi
    fi
    if [[ $activity == refund ]]; then
        # Paid a settled invoice twice; the second cheque was paid back.
        day=$((day + 4))
        add_event "$day" R "$c" "PAYMENT DUPLICATE CHECK" 0 0 0 0 7500
        add_event "$((day + 9))" R "$c" "REFUND OF OVERPAYMENT" 0 0 0 0 -7500
    fi
done

# ---- files ------------------------------------------------------------------------------
names_tmp=$(mktemp "$out_dir/.names.XXXXXX")
master_tmp=$(mktemp "$out_dir/.master.XXXXXX")
trap 'rm -f "$names_tmp" "$master_tmp"' EXIT

fail() { echo "make_demo_data: $*" >&2; exit 1; }

for line in "${customers[@]}"; do
    IFS='|' read -r last first addr1 addr2 tail phone class since _ <<<"$line"
    printf -v rec '%-18s%-18s%-30s%-30s%-10s%-12s%-1s%-10s%-4s' \
        "$last" "$first" "$addr1" "$addr2" "$tail" "$phone" "$class" "$since" ""
    (( ${#rec} == 133 )) || fail "customer record of $last is ${#rec} bytes"
    printf '%s' "$rec" >>"$names_tmp"
done

invoice=10400
receipt=20100
while IFS='|' read -r key kind cust desc qty net tax delivery pay; do
    day=${key%% *}; day=$((10#$day))
    (( day <= 365 )) || fail "day $day is past the end of the year"
    date_of "$day"
    IFS='|' read -r last first _ <<<"${customers[$cust]}"
    if [[ $kind == P ]]; then
        invoice=$((invoice + 1)); ref="INV$invoice"
        amount_of $((net + tax + delivery)); gross_t=$amount
    else
        if (( pay < 0 )); then ref="REFUND"
        else receipt=$((receipt + 1)); ref="RCT$receipt"; fi
        amount_of 0; gross_t=$amount
    fi
    amount_of "$tax"; tax_t=$amount
    amount_of "$delivery"; delivery_t=$amount
    amount_of "$pay"; pay_t=$amount
    printf -v rec '%-18s%-18s%s%s%s%s%5s%-30.30s%-1s%-10s%-10s' \
        "$first" "$last" "$gross_t" "$tax_t" "$delivery_t" "$pay_t" "$qty" "$desc" "$kind" \
        "$ref" "$date"
    (( ${#rec} == 132 )) || fail "transaction record ($desc) is ${#rec} bytes"
    printf '%s' "$rec" >>"$master_tmp"
done < <(printf '%s\n' "${events[@]}" | sort)

chmod 644 "$names_tmp" "$master_tmp"
mv "$names_tmp" "$out_dir/names.dat"
mv "$master_tmp" "$out_dir/master.DAT"
trap - EXIT
echo "made $out_dir/names.dat ($(( $(stat -c %s "$out_dir/names.dat") / 133 )) customers)" \
    "and $out_dir/master.DAT ($(( $(stat -c %s "$out_dir/master.DAT") / 132 )) transactions)"
