// The Win32 registry layer against a real registry: cross-compiled with MinGW-w64 and
// run under Wine in a throwaway prefix. Plain C++ with no Qt, like the layer itself.
//
// The layer never creates keys, so the keys it should find are made here with
// RegCreateKeyExW, and every check of what it left behind reads the registry directly.

#include "platform/win/winregistry.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "check.h"

#include <cstdio>
#include <string>

using namespace velmo::win;

namespace {

// A per-user path that the registry checks below create and delete freely.
const std::wstring STEAM = L"Software\\Valve\\Steam";
// The per-user start-at-login key, where set_user_string, user_value_exists and delete_user_value
// work on the NAME value.
const std::wstring RUN = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// A throwaway key that text_as_stored removes both before and after its checks.
const std::wstring SCRATCH = L"Software\\VelmoRegistryTest";
const std::wstring NAME = L"VelmoMessenger";
// A command whose quoted path contains spaces and is followed by an argument.
const std::wstring COMMAND = L"\"C:\\Program Files\\Velmo Messenger\\velmo-messenger.exe\" --minimized";


// Keys and values put in place behind the layer's back.
HKEY create_key(const std::wstring &path)
{
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // A key path that cannot be opened or created yields null; the caller must RegCloseKey any
    // other result.
    return status == ERROR_SUCCESS ? key : nullptr;
}

bool put(const std::wstring &path, const std::wstring &name, DWORD type, const void *data, DWORD size)
{
    // Creates any missing keys along the path before the value is written, and closes the key
    // before returning.
    HKEY key = create_key(path);
    if (!key)
        return false;
    const LONG status = RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool put_dword(const std::wstring &path, const std::wstring &name, DWORD value)
{
    return put(path, name, REG_DWORD, &value, sizeof(value));
}

// With the terminating null, as Windows programs store text.
bool put_text(const std::wstring &path, const std::wstring &name, const std::wstring &text, DWORD type = REG_SZ)
{
    // The size is in bytes and counts the terminating null: "730" is (3 + 1) × 2 = 8 bytes.
    return put(path, name, type, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
}

bool key_exists(const std::wstring &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The raw type and bytes of a value, read without the layer.
bool raw_value(const std::wstring &path, const std::wstring &name, DWORD *type, std::wstring *text)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    wchar_t buffer[512] = {};
    // The size is capped one character short of the zeroed buffer, so the buffer always ends in a
    // null; a value longer than 511 characters makes the query fail.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    const LONG status = RegQueryValueExW(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return false;
    *text = std::wstring(buffer, size / sizeof(wchar_t));
    return true;
}

void delete_tree(const std::wstring &path)
{
    // Both results are ignored, so a key that is already missing is no error.
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
}

void steam_values_of_the_right_type()
{
    delete_tree(STEAM);
    // A path with non-ASCII letters, to check that wide text round-trips.
    const std::wstring path = L"D:\\Jeux\\Steam \u00e9t\u00e9";
    CHECK(put_dword(STEAM, L"RunningAppID", 730) && put_text(STEAM, L"SteamPath", path), "setup: Steam key");

    CHECK(read_user_dword(STEAM, L"RunningAppID") == 730u, "RunningAppID as a DWORD reads as its number");
    CHECK(read_user_string(STEAM, L"SteamPath") == path, "SteamPath as REG_SZ reads as stored, accents included");
    // Registry key and value names compare without regard to case, so differently cased names find
    // the same data.
    CHECK(read_user_dword(L"SOFTWARE\\VALVE\\STEAM", L"runningappid") == 730u,
          "key and value names compare without regard to letter case");
    CHECK(user_value_exists(STEAM, L"RunningAppID"), "an existing DWORD value exists");

    CHECK(put_dword(STEAM, L"RunningAppID", 0), "setup: RunningAppID 0");
    // Comparing with 0u separately from the negated checks shows that the read reports presence
    // apart from the number, so a stored 0 is not taken as absent.
    CHECK(read_user_dword(STEAM, L"RunningAppID") == 0u, "RunningAppID 0 reads as 0, not as absent");
}

void steam_values_of_the_wrong_type()
{
    delete_tree(STEAM);
    CHECK(put_text(STEAM, L"RunningAppID", L"730") && put_dword(STEAM, L"SteamPath", 42),
          "setup: Steam key with swapped types");
    // Types are checked strictly: text holding digits never reads as a DWORD, and a DWORD never
    // reads as text.
    CHECK(!read_user_dword(STEAM, L"RunningAppID"), "a RunningAppID that is text reads as absent");
    CHECK(!read_user_string(STEAM, L"SteamPath"), "a SteamPath that is a number reads as absent");
    CHECK(user_value_exists(STEAM, L"SteamPath"), "a value of another type still exists");

    const unsigned char four_bytes[4] = {0xda, 0x02, 0, 0};
    CHECK(put(STEAM, L"RunningAppID", REG_BINARY, four_bytes, sizeof(four_bytes)), "setup: binary RunningAppID");
    // Four bytes of REG_BINARY are refused even though their size matches a DWORD.
    CHECK(!read_user_dword(STEAM, L"RunningAppID"), "four binary bytes are not a DWORD");

    CHECK(put_text(STEAM, L"SteamPath", L"%ProgramFiles%\\Steam", REG_EXPAND_SZ), "setup: expandable SteamPath");
    // REG_EXPAND_SZ is refused as a whole rather than expanded or read as plain text.
    CHECK(!read_user_string(STEAM, L"SteamPath"), "a REG_EXPAND_SZ SteamPath reads as absent");
}

void text_as_stored()
{
    delete_tree(SCRATCH);
    const std::wstring unterminated = L"C:\\Steam";
    // The size counts only the 8 characters, 16 bytes, with no null after them.
    CHECK(put(SCRATCH, L"Unterminated", REG_SZ, unterminated.c_str(), DWORD(unterminated.size() * sizeof(wchar_t))),
          "setup: text stored without its null");
    CHECK(read_user_string(SCRATCH, L"Unterminated") == unterminated, "text stored without its null reads whole");

    const wchar_t two[] = L"C:\\Steam\0D:\\Other";
    // sizeof(two) covers both parts and the final null, so the stored data really contains the
    // inner null.
    CHECK(put(SCRATCH, L"TwoTexts", REG_SZ, two, sizeof(two)), "setup: text with an inner null");
    CHECK(read_user_string(SCRATCH, L"TwoTexts") == L"C:\\Steam", "text ends at its first null");

    const std::wstring long_text(5000, L'x');
    CHECK(put_text(SCRATCH, L"Long", long_text), "setup: long text");
    // 5000 characters, about 10,000 bytes, well past raw_value's 512-character buffer, which the
    // layer must read in full.
    CHECK(read_user_string(SCRATCH, L"Long") == long_text, "a 5000-character text reads whole");

    CHECK(put_text(SCRATCH, L"Empty", L""), "setup: empty text");
    // An empty value that is present reads as an empty string, not as absent.
    CHECK(read_user_string(SCRATCH, L"Empty") == std::wstring(), "an empty text reads as empty, not absent");
    delete_tree(SCRATCH);
}

void missing_keys_and_values()
{
    delete_tree(STEAM);
    CHECK(!read_user_dword(STEAM, L"RunningAppID"), "a DWORD under a missing key reads as absent");
    CHECK(!read_user_string(STEAM, L"SteamPath"), "text under a missing key reads as absent");
    CHECK(!user_value_exists(STEAM, L"SteamPath"), "a value under a missing key does not exist");
    CHECK(delete_user_value(STEAM, L"SteamPath"), "deleting under a missing key is success");
    // Reading and deleting under a missing key must never create it.
    CHECK(!key_exists(STEAM), "reading and deleting left the missing key missing");

    HKEY key = create_key(STEAM);
    CHECK(key != nullptr, "setup: empty Steam key");
    if (key)
        RegCloseKey(key);
    // The key now exists but holds no values, which must read the same as a missing key.
    CHECK(!read_user_dword(STEAM, L"RunningAppID"), "a missing DWORD value reads as absent");
    CHECK(!read_user_string(STEAM, L"SteamPath"), "a missing text value reads as absent");
    CHECK(!user_value_exists(STEAM, L"SteamPath"), "a missing value does not exist");
}

void run_key_that_does_not_exist()
{
    delete_tree(RUN);
    CHECK(!key_exists(RUN), "setup: no Run key");

    CHECK(!user_value_exists(RUN, NAME), "no Run key: start at login reads as off");
    // set_user_string never creates keys, so with no Run key the write fails instead of making
    // one.
    CHECK(!set_user_string(RUN, NAME, COMMAND), "no Run key: writing fails");
    CHECK(delete_user_value(RUN, NAME), "no Run key: deleting is success");
    CHECK(!key_exists(RUN), "no Run key: still none afterwards (never created)");
}

void run_key_set_query_delete()
{
    delete_tree(RUN);
    // Another program's value, to check afterwards that only NAME is touched.
    CHECK(put_text(RUN, L"OtherProgram", L"other.exe"), "setup: Run key with another program");

    CHECK(!user_value_exists(RUN, NAME), "no value yet: off");
    CHECK(set_user_string(RUN, NAME, COMMAND), "set: written");
    CHECK(user_value_exists(RUN, NAME), "query after set: on");
    CHECK(read_user_string(RUN, NAME) == COMMAND, "query after set: the command as written");
    DWORD type = 0;
    std::wstring raw;
    // The raw bytes, read without the layer, are REG_SZ holding the command followed by exactly
    // one null.
    CHECK(raw_value(RUN, NAME, &type, &raw) && type == REG_SZ && raw == COMMAND + L'\0',
          "set stores REG_SZ with its terminating null");

    // The differently cased name is the same value, so this replaces the data rather than adding a
    // second value.
    CHECK(set_user_string(RUN, L"velmomessenger", L"\"D:\\elsewhere.exe\""), "set again in other letter case");
    CHECK(read_user_string(RUN, NAME) == L"\"D:\\elsewhere.exe\"", "setting again replaces the data");

    CHECK(delete_user_value(RUN, NAME), "delete: success");
    CHECK(!user_value_exists(RUN, NAME), "query after delete: off");
    // Deleting a value that is already gone still counts as success.
    CHECK(delete_user_value(RUN, NAME), "delete of a missing value: success");
    CHECK(read_user_string(RUN, L"OtherProgram") == L"other.exe", "the other program's value is untouched");
    CHECK(key_exists(RUN), "the Run key itself stays");
}

void run_value_of_any_type_exists()
{
    delete_tree(RUN);
    // user_value_exists ignores the type: a DWORD, a zero-length binary and an empty text all
    // count as present.
    CHECK(put_dword(RUN, NAME, 1), "setup: a DWORD in the Run value's place");
    CHECK(user_value_exists(RUN, NAME), "a DWORD value exists");
    CHECK(!read_user_string(RUN, NAME), "but does not read as text");
    // A null pointer with size 0 stores a zero-length value.
    CHECK(put(RUN, NAME, REG_BINARY, nullptr, 0), "setup: empty binary value");
    CHECK(user_value_exists(RUN, NAME), "an empty binary value exists");
    CHECK(put_text(RUN, NAME, L""), "setup: empty text value");
    CHECK(user_value_exists(RUN, NAME), "an empty text value exists");
    CHECK(delete_user_value(RUN, NAME) && !user_value_exists(RUN, NAME), "a value of any type is deleted");
}

} // namespace

// Each check function first clears the keys it uses with delete_tree, so none of them depends on
// what an earlier one left behind.
int main()
{
    steam_values_of_the_right_type();
    steam_values_of_the_wrong_type();
    text_as_stored();
    missing_keys_and_values();
    run_key_that_does_not_exist();
    run_key_set_query_delete();
    run_value_of_any_type_exists();
    // The exit status is 0 only when no check failed, and the summary line is what the caller
    // reads.
    return wine_check::summary();
}
