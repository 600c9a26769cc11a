/*
 * Gives the Registry interface a Windows backing under HKEY_CURRENT_USER, forwarding each call to
 * the win:: functions and converting names and values between QString and std::wstring. A missing
 * value or a wrong type reaches the caller as nullopt or false.
 */
#include "platform/registry.h"

#include "platform/win/winregistry.h"

namespace velmo {

namespace {

// On Windows wchar_t is UTF-16 like QString, so the conversions are exact.
class Win32Registry final : public Registry
{
public:
    std::optional<quint32> read_dword(const QString &key, const QString &name) const override
    {
        const auto value = win::read_user_dword(key.toStdWString(), name.toStdWString());
        if (!value)
            return std::nullopt;
        return quint32(*value);
    }

    std::optional<QString> read_string(const QString &key, const QString &name) const override
    {
        const auto value = win::read_user_string(key.toStdWString(), name.toStdWString());
        if (!value)
            return std::nullopt;
        return QString::fromStdWString(*value);
    }

    bool has_value(const QString &key, const QString &name) const override
    {
        return win::user_value_exists(key.toStdWString(), name.toStdWString());
    }

    bool set_string(const QString &key, const QString &name, const QString &value) override
    {
        return win::set_user_string(key.toStdWString(), name.toStdWString(), value.toStdWString());
    }

    bool delete_value(const QString &key, const QString &name) override
    {
        return win::delete_user_value(key.toStdWString(), name.toStdWString());
    }
};

} // namespace

Registry *platform_registry()
{
    // One function-local instance, built on first use; unlike the Unix build, this never returns
    // null.
    static Win32Registry registry;
    return &registry;
}

} // namespace velmo
