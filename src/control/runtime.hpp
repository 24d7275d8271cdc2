#pragma once
// The program-wide state every part shares, and the platform it runs on.

#include <string>

#include "control/console.hpp"
#include "data/number.hpp"
#include "data/record_file.hpp"
#include "output/print_engine.hpp"
#include "platform/platform.hpp"
#include "recovery/error_trap.hpp"

namespace acctstmt {

inline constexpr int customer_record_length = 133;
inline constexpr int transaction_record_length = 132;

struct Runtime {
    explicit Runtime(Platform& p)
        : platform(p),
          customers(p.files),
          transactions(p.files),
          engine(console, p.printer, p.clock, p.terminal) {}

    Platform& platform;
    Console console;
    RecordFile customers;     // names.dat; its buffer is the customer record buffer
    RecordFile transactions;  // master.DAT
    PrintEngine engine;
    ErrorTrap trap;

    Number customer_count = 0;
    Number transaction_count = 0;

    std::string typed_last_name;
    std::string typed_first_name;
    std::string tag_message;
    Number last_name_length = 0;
    Number first_name_length = 0;

    // Running values, 0 at the start of every run.
    Number total_purchases = 0;
    Number total_taxes = 0;
    Number total_delivery = 0;
    Number total_payments = 0;
    Number balance_due = 0;
    Number net_amount = 0;
    Number payment = 0;
    // Per-record values that are never cleared.
    Number tax = 0;
    Number delivery_charge = 0;
    Number quantity = 0;

    Number listed_lines = 0;

    void clear_running_values() {
        total_purchases = total_taxes = total_delivery = total_payments = 0;
        balance_due = net_amount = payment = 0;
    }
};

}  // namespace acctstmt
