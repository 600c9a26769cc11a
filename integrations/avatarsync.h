#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

namespace velmo {

// A picture larger than this is no account picture; the download fails instead of
// holding whatever a broken or hostile server sends.
constexpr qint64 AVATAR_MAX_BYTES = 10 * 1024 * 1024;
constexpr int AVATAR_GDBUS_TIMEOUT_MS = 8000;
constexpr char AVATAR_FILE_NAME[] = "avatar.png";

// The first object path gdbus printed, as in "(objectpath '/org/...',)"; empty when
// there is none or the output is not valid UTF-8.
QString object_path_from_gdbus(const QByteArray &output);

// Downloads the account picture into the data directory and hands it, with the
// e-mail address, to AccountsService. Silent: every failure just ends the run.
class KdeAvatarSyncWorker : public QThread
{
    Q_OBJECT

public:
    KdeAvatarSyncWorker(const QString &url, const QString &email, QObject *parent);

protected:
    void run() override;

private:
    const QString _url;
    const QString _email;
};

} // namespace velmo
