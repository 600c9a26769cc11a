#pragma once

// Who serves a named pipe. Free of Qt like the registry layer, so that it builds with
// any Windows compiler on its own and runs for real without a Qt for Windows.

namespace velmo::win {

// Whether the server end of the connected pipe `pipe` (a HANDLE) belongs to a process
// that runs as the same user as this one: the user SIDs of both processes' tokens are
// compared. False whenever that cannot be told (not a pipe, the server gone, its
// process or token not open to us).
bool pipe_server_is_same_user(void *pipe);

} // namespace velmo::win
