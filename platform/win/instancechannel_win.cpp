#include "platform/instancechannel.h"

#include "platform/win/pipeowner.h"

#include <QDir>

namespace velmo {

// A named pipe lives in one machine-wide namespace; the key carries the user's data
// directory, and QLocalServer::UserAccessOption gives the pipe an access list that
// admits only our user.
QString instance_server_name(const QString &key)
{
    return key;
}

QString instance_lock_path(const QString &key)
{
    return QDir::tempPath() + QLatin1Char('/') + key + QStringLiteral(".lock");
}

bool peer_is_same_user(qintptr)
{
    // The pipe's access list already turned everyone else away.
    return true;
}

bool server_is_same_user(qintptr descriptor)
{
    // QLocalSocket's descriptor on Windows is the pipe's handle.
    return win::pipe_server_is_same_user(reinterpret_cast<void *>(descriptor));
}

} // namespace velmo
