#pragma once

#include <QString>
#include <QtGlobal>

namespace velmo {

// Where a running instance can be found. On Unix, a socket path and a lock file in
// the user's runtime directory (XDG_RUNTIME_DIR: owned by the user, mode 0700, so
// nobody else can even reach the socket); on Windows, a pipe name and a lock file in
// the user's temporary folder. Empty when the user has no such private directory.
QString instance_server_name(const QString &key);
QString instance_lock_path(const QString &key);

// The process at the other end of an accepted local connection runs as our user.
bool peer_is_same_user(qintptr descriptor);

// The process serving the instance channel we connected to runs as our user. On
// Windows the pipe's name lives in a machine-wide namespace, where another user's
// process can take it first.
bool server_is_same_user(qintptr descriptor);

} // namespace velmo
