#pragma once

#include "shell/traynotices.h"

#include <QString>

namespace velmo {

// Every notice of the program goes through here: Information icon, a title, a text
// and how long it stays, in milliseconds.
void show_tray_notice(TrayNotices *notices, const QString &title, const QString &text, int ms,
                      NoticeKind kind = NoticeKind::Chat);

// Shorthand for the program's own notices, titled "Velmo Messenger".
void show_app_notice(TrayNotices *notices, const QString &text, int ms, NoticeKind kind = NoticeKind::Chat);

} // namespace velmo
