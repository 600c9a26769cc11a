#include "platform/processes.h"

namespace velmo {

// Nothing on Windows enumerates processes: Steam's running game is read from the
// registry there, and no other feature needs the process list.
const ProcessTable *system_process_table()
{
    return nullptr;
}

} // namespace velmo
