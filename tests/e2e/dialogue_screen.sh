#!/usr/bin/env bash
# The dialogue in a real 80x25 terminal: where the prompts and entries stand, the editing keys
# as a terminal sends them, the screen cleared for the tag, the rule line on row 8, and the
# question after an "X".
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
# shellcheck source=lib/common.sh
source "$SOURCE_DIR/tests/e2e/lib/common.sh"
customer_record JOHNSXN MARY "1 MAIN STREET" "SPRINGFIELD" "IL 62701" >"$TT_DIR/names.dat"
transaction_record MARY JOHNSXN 10 0 0 0 1 WIDGET R1 >"$TT_DIR/master.DAT"


tt_start "$BIN_DIR/vlpt" -o "$TT_DIR/printed.prn" -- "$BIN_DIR/acctstmt"
tt_wait_for "ENTER LASTNAME :"
check tt_expect_at 1 2 "PRINTER SHOULD BE ON"
check tt_expect_at 3 2 "ENTER AN 'X' TO RETURN TO MENU"
check tt_expect_at 5 2 "ENTER LASTNAME :"
check test "$(tt_cursor)" = "5 18"

# JOHNSON; Ctrl-Left to its start; Del; Ins and "J" inserted; End; Left twice; "X" over the
# "O" (Left switched insert mode off): JOHNSXN.
tt_type JOHNSON
tt_send_hex 1b 5b 31 3b 35 44      # Ctrl-Left
tt_send_hex 1b 5b 33 7e            # Del
tt_send_hex 1b 5b 32 7e            # Ins
tt_type J
tt_send_hex 1b 5b 46               # End (xterm)
tt_send_hex 1b 5b 44 1b 4f 44      # Left (CSI), Left (SS3)
tt_type X
tt_wait_for "ENTER LASTNAME :JOHNSXN"
tt_send_hex 0d
tt_wait_for " FIRSTNAME :"
check tt_expect_at 5 25 " FIRSTNAME :"
check test "$(tt_cursor)" = "5 37"

# Esc clears the entry and blanks it; Home then types at the start in overwrite mode.
tt_type ABCDEFG
tt_send_hex 1b
entry_blank() { [ "$(tt_text_at 5 37 7)" = "       " ]; }
tt_wait_until entry_blank
tt_type XARY
tt_send_hex 1b 5b 31 7e            # Home (tmux, linux console)
tt_type M
tt_wait_for " FIRSTNAME :MARY"
tt_send_hex 0d

# The screen is cleared for the tag prompt.
tt_wait_for "ENTER TAG MESSAGE BELOW OR <ENTER> IF NONE >>"
check tt_expect_at 5 5 "ENTER TAG MESSAGE BELOW OR <ENTER> IF NONE >>"
check test "$(tt_row 1)" = ""
check test "$(tt_cursor)" = "7 5"
tt_type "THANK YOU"
tt_send_hex 0d
tt_wait_for "PRINT ANOTHER Y/N ----"
check tt_expect_at 8 1 "$RULE"
check tt_expect_at 9 15 "WIDGET"
check tt_expect_at 23 51 "PRINT ANOTHER Y/N ----"

# "Y": a new run on a cleared screen; "X" at the first prompt: the question over the dialogue.
tt_type Y
tt_wait_for "ENTER LASTNAME :"
check test "$(tt_row 8)" = ""
tt_type X
tt_send_hex 0d
tt_wait_for "PRINT ANOTHER Y/N ----"
check tt_expect_at 5 2 "ENTER LASTNAME :X"
check tt_expect_at 23 51 "PRINT ANOTHER Y/N ----"

# Leaving: no INVOICE.exe here, so the question comes back once; a second leave ends with the
# report and the key wait.
tt_type N
question_again() { [ "$(tt_text_at 23 51 22)" = "PRINT ANOTHER Y/N ----" ] && [ "$(tt_row 5)" = "" ]; }
tt_wait_until question_again
tt_type N
tt_wait_for "Hit any key to return to system"
# Keys typed during the pause that follows the message are discarded.
sleep 1
tt_type q
status=$(tt_wait_exit)
check test "$status" = 0

# Both entries reached the statement as edited.
check grep -q "MARY              JOHNSXN" "$TT_DIR/printed.prn"
check grep -q "THANK YOU" "$TT_DIR/printed.prn"
finish
