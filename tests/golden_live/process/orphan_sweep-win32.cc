// Windows: each tool's job object holds every process the tool starts and
// is killed when the run ends, so there is nothing left to adopt or sweep.
#include "process/orphan_sweep.h"

namespace golden_live {

OrphanSweep::OrphanSweep() = default;
OrphanSweep::~OrphanSweep() = default;

}  // namespace golden_live
