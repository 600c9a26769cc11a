#pragma once

#include <QString>
#include <QThread>

namespace velmo {

// Asks dnf, as the user, whether a newer velmo-messenger package is available.
class DnfUpdateCheckWorker : public QThread
{
    Q_OBJECT

public:
    explicit DnfUpdateCheckWorker(QObject *parent);

Q_SIGNALS:
    // The new version and release as dnf prints them; at most once per run.
    void updateAvailable(const QString &new_version);

protected:
    void run() override;
};

} // namespace velmo
