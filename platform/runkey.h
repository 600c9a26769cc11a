#pragma once

#include <QString>

#include <memory>

namespace velmo {

// The current user's Run key, where Windows looks for programs to start at login.
// Only what start at login needs; every operation can fail, and none ever creates
// the key itself.
class RunKey
{
public:
    virtual ~RunKey() = default;

    // True when the value exists, whatever its type and data; false when it is
    // missing or can't be read.
    virtual bool has_value(const QString &name) = 0;

    // Stores a string value (REG_SZ), replacing any earlier data.
    virtual bool set_string(const QString &name, const QString &data) = 0;

    // Deletes the value; a value that is already gone counts as success.
    virtual bool remove_value(const QString &name) = 0;
};

enum class RunKeyAccess { Read, SetValue };

// Opens the existing key `subkey` of HKEY_CURRENT_USER. Null when it can't be
// opened, and always on systems without a registry.
std::unique_ptr<RunKey> open_run_key(const QString &subkey, RunKeyAccess access);

} // namespace velmo
