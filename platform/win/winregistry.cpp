/*
 * Reads, writes and deletes values below HKEY_CURRENT_USER with plain Win32 calls. Each function
 * opens its key through UserKey with only the access it needs, does one operation, and lets the
 * destructor close the key; no state is kept between calls.
 */
#include "platform/win/winregistry.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

namespace velmo::win {

namespace {

// An open key under HKEY_CURRENT_USER, closed when it goes out of scope.
class UserKey
{
public:
    UserKey(const std::wstring &path, REGSAM access)
    {
        // The status is kept so that callers can tell a missing key from other failures.
        _status = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &_key);
        if (_status != ERROR_SUCCESS)
            _key = nullptr;
    }
    ~UserKey()
    {
        if (_key)
            RegCloseKey(_key);
    }
    UserKey(const UserKey &) = delete;
    UserKey &operator=(const UserKey &) = delete;

    HKEY handle() const { return _key; }
    LONG status() const { return _status; }

private:
    HKEY _key = nullptr;
    LONG _status = ERROR_SUCCESS;
};

// Either code means the key or the value is not there.
bool missing(LONG status)
{
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

} // namespace

std::optional<std::uint32_t> read_user_dword(const std::wstring &key, const std::wstring &name)
{
    UserKey opened(key, KEY_QUERY_VALUE);
    if (!opened.handle())
        return std::nullopt;
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    const LONG status = RegQueryValueExW(opened.handle(), name.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE *>(&data), &size);
    // Only a REG_DWORD of exactly four bytes counts; any other type or size is reported as absent.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(data))
        return std::nullopt;
    return static_cast<std::uint32_t>(data);
}

std::optional<std::wstring> read_user_string(const std::wstring &key, const std::wstring &name)
{
    UserKey opened(key, KEY_QUERY_VALUE);
    if (!opened.handle())
        return std::nullopt;
    // The value may change between asking for its size and reading it: ask again
    // while it keeps growing.
    std::vector<BYTE> buffer;
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        LONG status = RegQueryValueExW(opened.handle(), name.c_str(), nullptr, &type, nullptr, &size);
        // REG_EXPAND_SZ and other string types are refused, not converted.
        if (status != ERROR_SUCCESS || type != REG_SZ)
            return std::nullopt;
        // One spare zeroed wchar_t past the reported size; size itself is not raised, so the
        // second query may fill at most the reported bytes.
        buffer.assign(size + sizeof(wchar_t), 0);
        status = RegQueryValueExW(opened.handle(), name.c_str(), nullptr, &type, buffer.data(), &size);
        // The value grew since the size query; after four such attempts the read gives up with
        // nullopt.
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS || type != REG_SZ)
            return std::nullopt;
        // Stored data need not end with a null, and may hold more than one: the text
        // ends at the first.
        const wchar_t *text = reinterpret_cast<const wchar_t *>(buffer.data());
        std::size_t length = 0;
        // Counts whole characters in the bytes actually returned: 10 bytes holding a, b, null, c,
        // d give a limit of 5 and the text ab.
        const std::size_t limit = size / sizeof(wchar_t);
        while (length < limit && text[length] != L'\0')
            ++length;
        return std::wstring(text, length);
    }
    return std::nullopt;
}

bool user_value_exists(const std::wstring &key, const std::wstring &name)
{
    UserKey opened(key, KEY_QUERY_VALUE);
    if (!opened.handle())
        return false;
    return RegQueryValueExW(opened.handle(), name.c_str(), nullptr, nullptr, nullptr, nullptr)
            == ERROR_SUCCESS;
}

bool set_user_string(const std::wstring &key, const std::wstring &name, const std::wstring &value)
{
    // The key is opened, not created, so setting a value under a missing key fails.
    UserKey opened(key, KEY_SET_VALUE);
    if (!opened.handle())
        return false;
    // Counts the terminating null too: "abc" is stored as 8 bytes.
    const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(opened.handle(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE *>(value.c_str()), size)
            == ERROR_SUCCESS;
}

bool delete_user_value(const std::wstring &key, const std::wstring &name)
{
    UserKey opened(key, KEY_SET_VALUE);
    // A missing key means the value is already gone, which counts as success.
    if (!opened.handle())
        return missing(opened.status());
    const LONG status = RegDeleteValueW(opened.handle(), name.c_str());
    return status == ERROR_SUCCESS || missing(status);
}

} // namespace velmo::win
