#pragma once

#include <QString>
#include <QThread>

namespace velmo {

// Reads the version-description file of the portable packages and says whether it
// names a newer version than the running one.
class VersionCheckWorker : public QThread
{
    Q_OBJECT

public:
    explicit VersionCheckWorker(QObject *parent);

Q_SIGNALS:
    // At most once per run, with both texts as the file gives them.
    void updateAvailable(const QString &version, const QString &url);

protected:
    void run() override;
};

} // namespace velmo
