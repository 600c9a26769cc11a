/*
 * Keeps keys as a map from case-folded key path to a map from case-folded value name to a typed
 * Value, which also remembers the name as last spelled. Every read goes through _find, which the
 * unreadable flag blanks out. set_string and delete_value obey read_only, while add_key and put_*
 * set up state regardless of either flag.
 */
#include "platform/memoryregistry.h"

namespace velmo {

namespace {
// Windows compares registry names without regard to letter case.
QString folded(const QString &name)
{
    return name.toCaseFolded();
}
} // namespace

const MemoryRegistry::Value *MemoryRegistry::_find(const QString &key, const QString &name) const
{
    const auto values = _keys.constFind(folded(key));
    // Both names are folded first, so "Run" and "RUN" reach the same entry. The returned pointer
    // points into the map and lasts only until the next change.
    if (unreadable || values == _keys.constEnd())
        return nullptr;
    const auto value = values->constFind(folded(name));
    return value == values->constEnd() ? nullptr : &*value;
}

std::optional<quint32> MemoryRegistry::read_dword(const QString &key, const QString &name) const
{
    const Value *value = _find(key, name);
    // A value of the other type reads as absent: a string asked for as a dword gives nullopt.
    if (!value || value->type != Value::Dword)
        return std::nullopt;
    return value->number;
}

std::optional<QString> MemoryRegistry::read_string(const QString &key, const QString &name) const
{
    const Value *value = _find(key, name);
    if (!value || value->type != Value::String)
        return std::nullopt;
    return value->text;
}

bool MemoryRegistry::has_value(const QString &key, const QString &name) const
{
    return _find(key, name) != nullptr;
}

bool MemoryRegistry::set_string(const QString &key, const QString &name, const QString &text)
{
    const auto values = _keys.find(folded(key));
    // find is used rather than operator[], so a missing key is never created; an existing value of
    // either type is replaced by a string.
    if (read_only || values == _keys.end())
        return false;
    Value value;
    value.type = Value::String;
    value.text = text;
    value.name = name;
    values->insert(folded(name), value);
    return true;
}

bool MemoryRegistry::delete_value(const QString &key, const QString &name)
{
    const auto values = _keys.find(folded(key));
    // Nothing to delete counts as success before read_only is looked at, so a read-only registry
    // still reports true here.
    if (values == _keys.end() || !values->contains(folded(name)))
        return true;
    if (read_only)
        return false;
    values->remove(folded(name));
    return true;
}

void MemoryRegistry::add_key(const QString &key)
{
    if (!_keys.contains(folded(key)))
        _keys.insert(folded(key), Values());
}

bool MemoryRegistry::has_key(const QString &key) const
{
    return _keys.contains(folded(key));
}

QStringList MemoryRegistry::value_names(const QString &key) const
{
    QStringList names;
    // A missing key yields an empty map; names come out sorted by their folded form, not in the
    // order written.
    for (const Value &value : _keys.value(folded(key)))
        names << value.name;
    return names;
}

void MemoryRegistry::put_dword(const QString &key, const QString &name, quint32 number)
{
    Value value;
    value.type = Value::Dword;
    value.number = number;
    value.name = name;
    _keys[folded(key)].insert(folded(name), value);
}

void MemoryRegistry::put_string(const QString &key, const QString &name, const QString &text)
{
    Value value;
    value.type = Value::String;
    value.text = text;
    value.name = name;
    _keys[folded(key)].insert(folded(name), value);
}

} // namespace velmo
