#include "foundation/profile.h"

#include "foundation/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineProfile>

namespace velmo {

namespace {
QWebEngineProfile *_profile_instance = nullptr;
}

QWebEngineProfile *get_profile(QString *error)
{
    if (_profile_instance)
        return _profile_instance;

    const QString dir = data_dir();
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isWritable()) {
        if (error)
            *error = QStringLiteral("cannot create the data directory %1").arg(dir);
        return nullptr;
    }

    // A named profile with explicit paths: the default profile does not keep local
    // storage reliably across runs on every Qt version, and the sign-in lives there.
    _profile_instance = new QWebEngineProfile(QStringLiteral("VelmoMessenger"));
    _profile_instance->setPersistentStoragePath(dir + QStringLiteral("/storage"));
    _profile_instance->setCachePath(dir + QStringLiteral("/cache"));
    _profile_instance->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    return _profile_instance;
}

void release_profile()
{
    delete _profile_instance;
    _profile_instance = nullptr;
}

} // namespace velmo
