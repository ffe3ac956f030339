// Weak stand-ins for the calls of screens/screen_calls.h: nothing to re-lay out until the owning
// modules exist, and no sector is selected.
#include "screens/screen_calls.h"

#define QV5_STANDIN __attribute__((weak))

QV5_STANDIN int32_t strat_SelectedSector() { return -1; }
