/*
 * Decides whether a connected named pipe is served by a process running as our user: it takes the
 * server's process id from the pipe, opens that process, reads the user SID from both processes'
 * tokens with token_user, and compares them. Handle closes each process and token handle on every
 * return path.
 */
#include "platform/win/pipeowner.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

namespace velmo::win {

namespace {

class Handle
{
public:
    explicit Handle(HANDLE handle = nullptr) : _handle(handle) {}
    ~Handle()
    {
        if (_handle)
            CloseHandle(_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    // Gives the API the address to store a new handle in; whatever it stores there is closed by
    // the destructor.
    HANDLE *out() { return &_handle; }
    HANDLE get() const { return _handle; }

private:
    HANDLE _handle;
};

// The TOKEN_USER of a process's token, in a buffer sized for its SID; empty on failure.
std::vector<unsigned char> token_user(HANDLE process)
{
    Handle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, token.out()))
        return {};
    DWORD size = 0;
    // The first call only reports the size needed; a size smaller than a TOKEN_USER means it
    // failed.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER))
        return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    return buffer;
}

} // namespace

bool pipe_server_is_same_user(void *pipe)
{
    ULONG server_pid = 0;
    if (!pipe || pipe == INVALID_HANDLE_VALUE || !GetNamedPipeServerProcessId(pipe, &server_pid))
        return false;
    Handle server(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server_pid));
    if (!server.get())
        return false;
    const std::vector<unsigned char> theirs = token_user(server.get());
    const std::vector<unsigned char> ours = token_user(GetCurrentProcess());
    if (theirs.empty() || ours.empty())
        return false;
    // The SIDs point into the buffers, which stay alive until EqualSid returns.
    PSID their_sid = reinterpret_cast<const TOKEN_USER *>(theirs.data())->User.Sid;
    PSID our_sid = reinterpret_cast<const TOKEN_USER *>(ours.data())->User.Sid;
    return IsValidSid(their_sid) && IsValidSid(our_sid) && EqualSid(their_sid, our_sid);
}

} // namespace velmo::win
