// The owner check of the single-instance pipe against real named pipes: cross-compiled
// with MinGW-w64 and run under Wine in a throwaway prefix. Plain C++ with no Qt, like
// the check itself.
//
// Wine runs every process as one user, so a pipe served by another user cannot be
// made here; the checks show that a server of our own user passes, in this process and
// in another one, and that whatever cannot be told fails.

#include "platform/win/pipeowner.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "check.h"

#include <cstdio>
#include <cwchar>
#include <string>

using velmo::win::pipe_server_is_same_user;

namespace {


std::wstring pipe_name(const wchar_t *tag)
{
    return L"\\\\.\\pipe\\velmo-pipe-owner-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + tag;
}

HANDLE serve(const std::wstring &name)
{
    return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 512, 512, 0, nullptr);
}

HANDLE connect(const std::wstring &name)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            return pipe;
        Sleep(50);
    }
    return INVALID_HANDLE_VALUE;
}

void server_in_this_process()
{
    const std::wstring name = pipe_name(L"here");
    HANDLE server = serve(name);
    CHECK(server != INVALID_HANDLE_VALUE, "setup: a pipe served by this process");
    HANDLE client = connect(name);
    CHECK(client != INVALID_HANDLE_VALUE, "setup: connected to it");
    CHECK(pipe_server_is_same_user(client), "a pipe served by this very process passes");
    CloseHandle(client);
    CloseHandle(server);
}

// The child serves the pipe until its client hangs up.
int child_server(const wchar_t *name)
{
    HANDLE server = serve(name);
    if (server == INVALID_HANDLE_VALUE)
        return 2;
    if (!ConnectNamedPipe(server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
        return 3;
    char byte;
    DWORD got = 0;
    ReadFile(server, &byte, 1, &got, nullptr); // returns once the client has gone
    CloseHandle(server);
    return 0;
}

bool start_child(const wchar_t *mode, const std::wstring &name, PROCESS_INFORMATION *child)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + mode + L" " + name;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    return CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, child);
}

void finish_child(PROCESS_INFORMATION *child)
{
    WaitForSingleObject(child->hProcess, 10000);
    CloseHandle(child->hProcess);
    CloseHandle(child->hThread);
}

void server_in_another_process()
{
    const std::wstring name = pipe_name(L"child");
    PROCESS_INFORMATION child = {};
    const bool started = start_child(L"serve", name, &child);
    CHECK(started, "setup: another process of ours serves a pipe");
    if (!started)
        return;
    HANDLE client = connect(name);
    CHECK(client != INVALID_HANDLE_VALUE, "setup: connected to it");
    ULONG server_pid = 0;
    CHECK(GetNamedPipeServerProcessId(client, &server_pid) && server_pid == child.dwProcessId,
          "setup: the pipe reports the other process as its server");
    CHECK(pipe_server_is_same_user(client), "a pipe served by another process of the same user passes");
    CloseHandle(client);
    finish_child(&child);
}

void what_cannot_be_told_fails()
{
    CHECK(!pipe_server_is_same_user(nullptr), "no handle fails");
    CHECK(!pipe_server_is_same_user(INVALID_HANDLE_VALUE), "an invalid handle fails");
    wchar_t dir[MAX_PATH];
    wchar_t path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"vpo", 0, path);
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    CHECK(file != INVALID_HANDLE_VALUE, "setup: an ordinary file");
    CHECK(!pipe_server_is_same_user(file), "a file that is no pipe fails");
    CloseHandle(file);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3 && std::wcscmp(argv[1], L"serve") == 0)
        return child_server(argv[2]);
    server_in_this_process();
    server_in_another_process();
    what_cannot_be_told_fails();
    return wine_check::summary();
}
