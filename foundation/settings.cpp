/*
 * Builds the program's run-time strings from the build constants: the user agent, the page and
 * version-check addresses, and the data folder.
 */
#include "foundation/settings.h"

#include <QDir>

namespace velmo {

QString http_user_agent()
{
    return QStringLiteral("VelmoMessenger/") + QLatin1String(VERSION);
}

QString SOCIAL_URL()
{
    // Static local, so the environment is read only on the first call.
    static const QString value = qEnvironmentVariableIsSet(SOCIAL_URL_ENV)
            ? qEnvironmentVariable(SOCIAL_URL_ENV)
            : QString::fromUtf8(SITE_URL) + QStringLiteral("/social.html");
    return value;
}

QString VERSION_CHECK_URL()
{
    // On Linux this gives SITE_URL followed by /apps/velmo-messenger-version-linux.json.
    return QString::fromUtf8(SITE_URL)
            + (IS_WINDOWS ? QStringLiteral("/apps/velmo-messenger-version-windows.json")
                          : QStringLiteral("/apps/velmo-messenger-version-linux.json"));
}

QString data_dir()
{
    return QDir::homePath() + QStringLiteral("/.local/share/velmo-messenger");
}

} // namespace velmo
