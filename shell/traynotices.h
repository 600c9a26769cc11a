#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;

namespace velmo {

class DesktopNotifier;

// Where the program's notices go, and where a click on one of them comes back from.
// With a freedesktop notification server on the session bus (a Linux desktop) the
// notices go to it directly: Qt's tray sends Information notices without any action,
// so the server offers nothing to click, and Qt reports every program's notice clicks
// as its own. Elsewhere (Windows, a desktop without such a server) the tray icon's
// own messages and their messageClicked stay as they are.
class TrayNotices : public QObject
{
    Q_OBJECT

public:
    // The way is chosen once, here: Qt's tray also looks for the desktop's services
    // only at start, and one way means one source of clicks.
    TrayNotices(QSystemTrayIcon *tray, QObject *parent);

    void show(const QString &title, const QString &text, int ms);
    bool _uses_notification_server() const { return _notifier != nullptr; }

Q_SIGNALS:
    // A click on one of our notices, whichever.
    void clicked();

private:
    QSystemTrayIcon *_tray = nullptr;
    DesktopNotifier *_notifier = nullptr;
};

} // namespace velmo
