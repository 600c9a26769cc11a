/*
 * Builds the benchmarks' disk-backed web profile and parses their arguments; each bench calls
 * parse_args, then make_profile, and deletes the returned profile after its page.
 */
#include "floorprofile.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>

namespace benchfloor {

QWebEngineProfile *make_profile(const QString &folder)
{
    const QString dir = QDir::homePath() + QStringLiteral("/.local/share/") + folder;
    QDir().mkpath(dir);
    auto *profile = new QWebEngineProfile(QStringLiteral("VelmoMessenger"));
    profile->setPersistentStoragePath(dir + QStringLiteral("/storage"));
    profile->setCachePath(dir + QStringLiteral("/cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    return profile;
}

FloorArgs parse_args(const QStringList &arguments)
{
    FloorArgs args;
    // mid(1) skips the program name; every argument other than --hidden replaces the URL, so the
    // last one wins.
    for (const QString &arg : arguments.mid(1)) {
        if (arg == QLatin1String("--hidden"))
            args.hidden = true;
        else
            args.url = arg;
    }
    return args;
}

} // namespace benchfloor
