#pragma once

#include <QString>

namespace velmo {

class TrayNotices;

// Every notice of the program goes through here: Information icon, a title, a text
// and how long it stays, in milliseconds.
void show_tray_notice(TrayNotices *notices, const QString &title, const QString &text, int ms);

// Shorthand for the program's own notices, titled "Velmo Messenger".
void show_app_notice(TrayNotices *notices, const QString &text, int ms);

} // namespace velmo
