/*
 * Thin wrappers over TrayNotices::show: a null notices pointer drops the notice without effect,
 * and show_app_notice takes its title from APP_NAME.
 */
#include "shell/traynotice.h"

#include "foundation/settings.h"
#include "shell/traynotices.h"

namespace velmo {

void show_tray_notice(TrayNotices *notices, const QString &title, const QString &text, int ms, NoticeKind kind)
{
    if (notices)
        notices->show(title, text, ms, kind);
}

void show_app_notice(TrayNotices *notices, const QString &text, int ms, NoticeKind kind)
{
    show_tray_notice(notices, QString::fromUtf8(APP_NAME), text, ms, kind);
}

} // namespace velmo
