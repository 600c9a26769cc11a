#include "platform/runkey.h"

#include <windows.h>

namespace velmo {

namespace {

// QString keeps a terminating null after its data, so utf16() is a valid LPCWSTR
// (ushort on Qt 5, char16_t on Qt 6: both 16-bit like wchar_t here).
LPCWSTR wide(const QString &text)
{
    return reinterpret_cast<LPCWSTR>(text.utf16());
}

class Win32RunKey final : public RunKey
{
public:
    explicit Win32RunKey(HKEY key) : _key(key) {}
    ~Win32RunKey() override { RegCloseKey(_key); }
    Win32RunKey(const Win32RunKey &) = delete;
    Win32RunKey &operator=(const Win32RunKey &) = delete;

    bool has_value(const QString &name) override
    {
        return RegQueryValueExW(_key, wide(name), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }

    bool set_string(const QString &name, const QString &data) override
    {
        // REG_SZ data is counted in bytes and includes the terminating null.
        const DWORD bytes = DWORD((data.size() + 1) * sizeof(WCHAR));
        return RegSetValueExW(_key, wide(name), 0, REG_SZ, reinterpret_cast<const BYTE *>(wide(data)), bytes)
                == ERROR_SUCCESS;
    }

    bool remove_value(const QString &name) override
    {
        const LSTATUS status = RegDeleteValueW(_key, wide(name));
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }

private:
    HKEY _key;
};

} // namespace

std::unique_ptr<RunKey> open_run_key(const QString &subkey, RunKeyAccess access)
{
    const REGSAM rights = access == RunKeyAccess::Read ? KEY_QUERY_VALUE : KEY_SET_VALUE;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(subkey), 0, rights, &key) != ERROR_SUCCESS)
        return nullptr;
    return std::make_unique<Win32RunKey>(key);
}

} // namespace velmo
