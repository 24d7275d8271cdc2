#pragma once
// The statements a change reaches, made as check makes them before the change and after it: a
// change is refused where one of them stops after it and did not before. A change of master.DAT
// reaches the statement of each pair of names whose transactions it adds, changes or removes,
// and each customer's statement as its names are typed that collects one of those pairs; a
// change of names.dat reaches the typed statements of the customers.

#include <iosfwd>

#include "datatool/change.hpp"

namespace acctstmt::datatool {

// Says on `err` each statement the change makes stop (as `change.source`: ...): false when
// there is one. `files` gives the other data file.
bool statements_fine(ChangeRequest& change, FilePort& files, std::ostream& err);

}  // namespace acctstmt::datatool
