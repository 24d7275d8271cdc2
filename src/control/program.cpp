#include "control/program.hpp"

#include "control/dialogue.hpp"
#include "control/hand_off.hpp"
#include "control/keyboard.hpp"
#include "control/session.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "output/statement_layout.hpp"
#include "output/statement_pass.hpp"

namespace acctstmt {

namespace {

constexpr const char* menu_program = "INVOICE.exe";

// What outlives a statement run.
struct ProgramState {
    Number customer_count = 0;     // taken once, at start-up
    Number transaction_count = 0;  // likewise; stays 0 when master.DAT cannot be opened
    TransactionAmounts amounts;    // the customer's latest transaction, carried between runs
};

enum class Stage { starting, opening_transactions, statement_run, asking_another, leaving };

// Nothing here is caught by the trap, which is armed last.
void start_up(Session& session, ProgramState& state) {
    open_customer_file(session.customers);
    state.customer_count = session.customers.record_count();
    session.console.set_colour(7, 0);
    session.console.clear();
    session.console.set_colour(2, 0);
    session.trap.arm();
}

// Under the trap: a failure leaves the count at 0.
void open_transactions(Session& session, ProgramState& state) {
    open_transaction_file(session.transactions);
    state.transaction_count = session.transactions.record_count();
}

void statement_run(Session& session, ProgramState& state) {
    state.amounts.clear_for_run();
    std::optional<TypedNames> names = ask_names(session);
    if (!names) return;
    const StatementRequest request{std::move(*names), ask_tag(session)};
    session.engine.print_text(rule_line, ItemSeparator::line_end);
    const std::optional<Customer> customer =
        find_customer(session.customers, state.customer_count, request.names);
    run_statement_pass(session.engine, {session.transactions, state.transaction_count}, request,
                       customer, date_text(session.platform.clock.today()), state.amounts,
                       [&session] { end_if_requested(session); });
}

}  // namespace

int run_program(Session& session) {
    ProgramState state;
    try {
        Stage stage = Stage::starting;
        for (;;) {
            try {
                switch (stage) {
                case Stage::starting:
                    start_up(session, state);
                    stage = Stage::opening_transactions;
                    break;
                case Stage::opening_transactions:
                    open_transactions(session, state);
                    stage = Stage::statement_run;
                    break;
                case Stage::statement_run:
                    statement_run(session, state);
                    stage = Stage::asking_another;
                    break;
                case Stage::asking_another:
                    stage = ask_print_another(session) ? Stage::statement_run : Stage::leaving;
                    break;
                case Stage::leaving: hand_off(session, menu_program);
                }
            } catch (const RuntimeFailure& failure) {
                // The one place every failure passes: nothing of an abandoned print call
                // may carry on to the printer.
                session.engine.abandon_print_call();
                if (!session.trap.catches(failure)) report_and_shutdown(session, failure);
                say_without_screen(session, failure);
                stage = Stage::asking_another;
            }
        }
    } catch (const ProgramEnd& end) {
        return exit_code(end.status);
    }
}

}  // namespace acctstmt
