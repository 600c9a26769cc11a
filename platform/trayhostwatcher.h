#pragma once

#include <QObject>

class QTimer;

namespace velmo {

// Tells when the program may create its tray icon. Qt settles how a tray icon reaches
// the desktop once, when the first one is made (or when anything asks whether a tray
// exists), and keeps that answer: an icon made before the desktop's StatusNotifierItem
// host is up falls back for good to the old X11 embedding, which Wayland and many X11
// desktops no longer show. At login the desktop and the autostarted programs come up
// side by side, so the icon waits for the host, or at most TRAY_HOST_WAIT_MS, then
// takes whatever tray the toolkit offers.
class TrayHostWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int TRAY_HOST_WAIT_MS = 30000;

    explicit TrayHostWatcher(QObject *parent = nullptr);

    // ready() has been emitted.
    bool is_ready() const { return _ready; }
    // A StatusNotifierItem host was there when ready() came: the toolkit's icon then
    // lives on D-Bus, and its notices go through the notification server.
    bool found_host() const { return _found_host; }

Q_SIGNALS:
    // Once, from the event loop: the tray icon may be created now.
    void ready();

private:
    void _ask_host();
    void _settle(bool found_host);

    QTimer *_wait = nullptr;
    QTimer *_poll = nullptr;
    bool _ready = false;
    bool _found_host = false;
};

} // namespace velmo
