#include "sim/sim_clock.hpp"

// SimClock is header-only; this unit keeps the one-header-one-source layout.
