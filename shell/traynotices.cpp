/*
 * Routes each notice to the desktop notification server while one is present, else to the tray
 * icon's own message, else into a short hold list. _show_held drains that list when set_tray is
 * called or the server's presence changes. Server clicks come back as noticeClicked, with the kind
 * recovered from the integer tag passed to notify; tray clicks come back as clicked.
 */
#include "shell/traynotices.h"

#include "foundation/settings.h"
#include "platform/desktopnotifier.h"

#include <QSystemTrayIcon>

#include <utility>

namespace velmo {

namespace {
// A page that catches up on missed messages at login raises a burst; the latest few tell enough.
constexpr int MAX_HELD = 5;
} // namespace

TrayNotices::TrayNotices(QObject *parent)
    : QObject(parent)
    , _notifier(new DesktopNotifier(QString::fromUtf8(APP_NAME), QString::fromLatin1(DESKTOP_ENTRY_NAME), this))
{
    connect(_notifier, &DesktopNotifier::clicked, this,
            [this](int tag, const QByteArray &token) { Q_EMIT noticeClicked(static_cast<NoticeKind>(tag), token); });
    connect(_notifier, &DesktopNotifier::presenceChanged, this, &TrayNotices::_show_held);
}

void TrayNotices::set_tray(QSystemTrayIcon *tray, bool through_server)
{
    _tray = tray;
    if (_tray && !through_server)
        connect(_tray, &QSystemTrayIcon::messageClicked, this, &TrayNotices::clicked);
    _show_held();
}

void TrayNotices::show(const QString &title, const QString &text, int ms, NoticeKind kind)
{
    if (_notifier->is_present()) {
        _notifier->notify(title, text, ms, static_cast<int>(kind));
    } else if (_tray) {
        _tray->showMessage(title, text, QSystemTrayIcon::Information, ms);
    } else {
        _held.append({title, text, ms, kind});
        // Keeps only the newest MAX_HELD: with five held, a sixth pushes out the first.
        if (_held.size() > MAX_HELD)
            _held.removeFirst();
    }
}

void TrayNotices::_show_held()
{
    if (!_notifier->is_present() && !_tray)
        return;
    // The list is emptied before the replay, so each notice is shown once and show never appends
    // to the list being iterated.
    const QList<Notice> held = std::exchange(_held, {});
    for (const Notice &notice : held)
        show(notice.title, notice.text, notice.ms, notice.kind);
}

} // namespace velmo
