#include "platform/runkey.h"

namespace velmo {

// No registry here: every caller takes the "key can't be opened" path.
std::unique_ptr<RunKey> open_run_key(const QString &, RunKeyAccess)
{
    return nullptr;
}

} // namespace velmo
