#include "shell/traynotice.h"

#include "app/settings.h"

#include <QSystemTrayIcon>

namespace velmo {

void show_tray_notice(QSystemTrayIcon *tray, const QString &title, const QString &text, int ms)
{
    if (tray)
        tray->showMessage(title, text, QSystemTrayIcon::Information, ms);
}

void show_app_notice(QSystemTrayIcon *tray, const QString &text, int ms)
{
    show_tray_notice(tray, QString::fromUtf8(APP_NAME), text, ms);
}

} // namespace velmo
