#include "control/program.hpp"

#include <string>

#include "control/dialogue.hpp"
#include "control/runtime.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "output/statement_pass.hpp"
#include "recovery/hand_off.hpp"

namespace acctstmt {

namespace {

constexpr const char* customer_file_name = "names.dat";
constexpr const char* transaction_file_name = "master.DAT";
constexpr const char* menu_program = "INVOICE.exe";

enum class Stage { starting, opening_transactions, statement_run, asking_another, leaving };

// Start-up steps 1 to 7: nothing here is caught by the trap, which is armed last.
void start_up(Runtime& rt) {
    rt.tag_message.clear();
    rt.customers.open(customer_file_name, customer_record_length);
    declare_customer_fields(rt.customers);
    rt.customer_count = rt.customers.record_count();
    rt.console.set_colour(7, 0);
    rt.console.clear();
    rt.console.set_colour(2, 0);
    rt.clear_running_values();
    rt.trap.arm();
}

// Start-up steps 8 and 9, under the trap: a failure leaves the count at 0.
void open_transactions(Runtime& rt) {
    rt.transactions.open(transaction_file_name, transaction_record_length);
    declare_transaction_fields(rt.transactions);
    rt.transaction_count = rt.transactions.record_count();
}

void statement_run(Runtime& rt) {
    rt.clear_running_values();
    if (!ask_names(rt)) return;
    ask_tag(rt);
    rt.last_name_length = static_cast<Number>(rt.typed_last_name.size());
    rt.first_name_length = static_cast<Number>(rt.typed_first_name.size());
    rt.engine.print_text(std::string(80, '='), ItemSeparator::line_end);
    find_customer(rt);
    run_statement_pass(rt);
}

}  // namespace

int run_program(Runtime& rt) {
    try {
        Stage stage = Stage::starting;
        for (;;) {
            try {
                switch (stage) {
                case Stage::starting:
                    start_up(rt);
                    stage = Stage::opening_transactions;
                    break;
                case Stage::opening_transactions:
                    open_transactions(rt);
                    stage = Stage::statement_run;
                    break;
                case Stage::statement_run:
                    statement_run(rt);
                    stage = Stage::asking_another;
                    break;
                case Stage::asking_another:
                    stage = ask_print_another(rt) ? Stage::statement_run : Stage::leaving;
                    break;
                case Stage::leaving:
                    hand_off(rt, menu_program);
                }
            } catch (const RuntimeFailure& failure) {
                rt.engine.abandon_statement();
                if (!rt.trap.take(failure)) report_and_shutdown(rt, failure);
                stage = Stage::asking_another;
            }
        }
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}

}  // namespace acctstmt
