#pragma once

#include <QString>

#include <optional>

namespace velmo {

// The current user's hive of the Windows registry (HKEY_CURRENT_USER). Key paths are
// given below the hive with backslashes ("Software\Valve\Steam"); key and value
// names compare without regard to letter case, as Windows does.
//
// Keys are only ever opened, never created: a program that writes under the Run key
// must not conjure up keys that the system did not have. Every failure (missing key
// or value, a value of another type, access denied) reads as absent or false.
class Registry
{
public:
    virtual ~Registry() = default;

    // A REG_DWORD value.
    virtual std::optional<quint32> read_dword(const QString &key, const QString &name) const = 0;
    // A REG_SZ value, as stored.
    virtual std::optional<QString> read_string(const QString &key, const QString &name) const = 0;
    // Whether the value exists, whatever its type and data.
    virtual bool has_value(const QString &key, const QString &name) const = 0;
    // Writes a REG_SZ value, replacing any earlier data; the key is opened with
    // set-value access only and must exist already. True when written.
    virtual bool set_string(const QString &key, const QString &name, const QString &value) = 0;
    // Deletes a value. True when it no longer exists: deleted now, or there was none
    // (the key itself missing included); false when it could not be deleted.
    virtual bool delete_value(const QString &key, const QString &name) = 0;
};

// The registry of the running system: the real one on Windows, nullptr where there is
// none (every other system). Settled once, at first use.
Registry *system_registry();

// Makes system_registry() answer the given one instead (tests); nullptr puts the
// system's own back. The caller keeps ownership.
void set_system_registry(Registry *registry);

// The operating system's own registry, or nullptr; one definition per system.
Registry *platform_registry();

} // namespace velmo
