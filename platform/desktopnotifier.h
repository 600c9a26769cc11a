#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace velmo {

// The desktop's own notification server (org.freedesktop.Notifications on the session
// bus), where the platform has one. Notices sent here offer a default action, so the
// server lets the user click them; clicked() fires for a click on one of our own
// notices only, as told by the server itself. Where the platform has no such server
// (Windows), is_present() stays false and notices stay with the tray icon.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    // `app_name` is what the server shows as the sender; `desktop_entry` names the
    // program's desktop entry and its installed icon.
    DesktopNotifier(const QString &app_name, const QString &desktop_entry, QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // A notification server runs on the session bus now, or the bus can start one.
    // Followed through the server's bus name, so it is right at the moment of asking.
    bool is_present() const;

    // Sends the notice without waiting for the server; the id it hands back is kept
    // once its answer arrives, with the caller's tag, which a click on it reports.
    void notify(const QString &title, const QString &text, int ms, int tag = 0);

Q_SIGNALS:
    // `activation_token`: what the server handed over for the click (xdg-activation
    // on Wayland), empty when it gave none.
    void clicked(int tag, const QByteArray &activation_token);
    // The server came onto the bus or left it.
    void presenceChanged(bool present);

private:
    // The platform's side, defined with the platform's implementation.
    class Private;
    std::unique_ptr<Private> _d;
};

} // namespace velmo
