#pragma once

// The current user's registry hive through the Win32 API. Deliberately free of Qt:
// standard C++ and Win32 only, so this layer builds with any Windows compiler on its
// own and can be exercised for real without a Qt for Windows. registry_win.cpp
// adapts it to the program's Registry interface.

#include <cstdint>
#include <optional>
#include <string>

namespace velmo::win {

// Key paths are below HKEY_CURRENT_USER, with backslashes. Keys are opened for the
// access the operation needs and never created.

// A REG_DWORD value; absent when the key or value is missing, of another type or
// unreadable.
std::optional<std::uint32_t> read_user_dword(const std::wstring &key, const std::wstring &name);

// A REG_SZ value as stored, without its terminating null; absent as above.
std::optional<std::wstring> read_user_string(const std::wstring &key, const std::wstring &name);

// Whether the value exists, whatever its type.
bool user_value_exists(const std::wstring &key, const std::wstring &name);

// Writes a REG_SZ value into an existing key opened with KEY_SET_VALUE.
bool set_user_string(const std::wstring &key, const std::wstring &name, const std::wstring &value);

// Deletes a value from a key opened with KEY_SET_VALUE. True when the value no longer
// exists (deleted now, or there was none, the key itself missing included).
bool delete_user_value(const std::wstring &key, const std::wstring &name);

} // namespace velmo::win
