#include "shell/traynotices.h"

#include "platform/desktopnotifier.h"

#include <QSystemTrayIcon>

namespace velmo {

TrayNotices::TrayNotices(QSystemTrayIcon *tray, QObject *parent)
    : QObject(parent)
    , _tray(tray)
{
    if (DesktopNotifier::is_available()) {
        _notifier = new DesktopNotifier(this);
        connect(_notifier, &DesktopNotifier::clicked, this, &TrayNotices::clicked);
    } else if (_tray) {
        connect(_tray, &QSystemTrayIcon::messageClicked, this, &TrayNotices::clicked);
    }
}

void TrayNotices::show(const QString &title, const QString &text, int ms)
{
    if (_notifier)
        _notifier->notify(title, text, ms);
    else if (_tray)
        _tray->showMessage(title, text, QSystemTrayIcon::Information, ms);
}

} // namespace velmo
