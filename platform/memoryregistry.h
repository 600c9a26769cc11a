#pragma once

#include "platform/registry.h"

#include <QMap>
#include <QStringList>

namespace velmo {

// A registry held in memory, standing in for the Windows one where there is none
// (tests of the Windows paths on Linux). It keeps the rules the real one has for this
// program: names compare without regard to letter case, values are typed, and
// set_string never creates a key. Keys and values of any type are put in place with
// add_key and put_*.
class MemoryRegistry : public Registry
{
public:
    std::optional<quint32> read_dword(const QString &key, const QString &name) const override;
    std::optional<QString> read_string(const QString &key, const QString &name) const override;
    bool has_value(const QString &key, const QString &name) const override;
    bool set_string(const QString &key, const QString &name, const QString &value) override;
    bool delete_value(const QString &key, const QString &name) override;

    void add_key(const QString &key);
    bool has_key(const QString &key) const;
    // The names of the key's values, spelled as last written.
    QStringList value_names(const QString &key) const;
    // These add the key when it is missing.
    void put_dword(const QString &key, const QString &name, quint32 value);
    void put_string(const QString &key, const QString &name, const QString &value);

    // Makes every later write and deletion fail, as an access-denied key would.
    bool read_only = false;
    // Makes every read fail, as a key that denies query access would: values read as
    // absent and exist for no one.
    bool unreadable = false;

private:
    struct Value {
        enum Type { Dword, String } type = String;
        quint32 number = 0;
        QString text;
        QString name; // as written, for value_names
    };
    using Values = QMap<QString, Value>;

    const Value *_find(const QString &key, const QString &name) const;

    QMap<QString, Values> _keys;
};

} // namespace velmo
