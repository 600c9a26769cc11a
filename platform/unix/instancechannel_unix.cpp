#include "platform/instancechannel.h"

#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace velmo {

namespace {
// Qt checks that the directory belongs to us with mode 0700 (and creates
// /tmp/runtime-$USER that way when XDG_RUNTIME_DIR is unset); empty otherwise.
QString private_runtime_dir()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}
} // namespace

QString instance_server_name(const QString &key)
{
    const QString dir = private_runtime_dir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + key + QStringLiteral(".sock");
}

QString instance_lock_path(const QString &key)
{
    const QString dir = private_runtime_dir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + key + QStringLiteral(".lock");
}

bool peer_is_same_user(qintptr descriptor)
{
    // The directory already keeps other users out; this also holds when someone
    // loosened its mode. Linux-only, like every Unix this program ships for.
    struct ucred credentials = {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

bool server_is_same_user(qintptr descriptor)
{
    // A connected socket reports the listener's credentials just the same.
    return peer_is_same_user(descriptor);
}

} // namespace velmo
