#include "platform/quitsignals.h"

namespace velmo {

// Windows ends a GUI program with WM_QUERYENDSESSION/WM_CLOSE, which Qt turns into
// an orderly quit of the event loop already.
void quit_on_termination_signals() {}

} // namespace velmo
