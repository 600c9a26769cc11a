#pragma once

#include <QThread>

namespace velmo {

// Upgrades the velmo-messenger package through pkexec; the desktop's polkit agent
// asks for an administrator's password.
class DnfUpdateApplyWorker : public QThread
{
    Q_OBJECT

public:
    explicit DnfUpdateApplyWorker(QObject *parent);

Q_SIGNALS:
    // Exactly once per run: true when the upgrade ended with status 0.
    void finished_ok(bool ok);

protected:
    void run() override;
};

} // namespace velmo
