// Windows: Command runs the suite in a job object, which holds every process
// of the run (the tools' own jobs are nested in it) and whose kill at the
// time limit ends them all, so no process is looked for by its marker.
#include "marked_processes.h"

namespace golden_live_faults {

std::vector<int> processes_marked_with(const std::string&) { return {}; }

MarkedProcessKiller::MarkedProcessKiller(std::string, std::chrono::steady_clock::time_point) {}

MarkedProcessKiller::~MarkedProcessKiller() = default;

}  // namespace golden_live_faults
