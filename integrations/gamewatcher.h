#pragma once

#include "integrations/steam.h"

#include <QObject>
#include <QString>

#include <optional>

class QTimer;

namespace velmo {

// When the watcher looks: once shortly after it is made (the window is built by then),
// then at every interval.
struct GameScanSchedule {
    int first_scan_ms = 2000;
    int interval_ms = 30000;
};

// A game as the watcher reports it.
struct SteamGame {
    QString name;
    QString appid;
};

// Tells which Steam game runs, each time that changes: a scan 2 seconds after
// construction, then every 30 seconds (unless the owner gives another schedule), all
// on the owner's thread. The page publishes
// what the user is playing from these reports, so each change is reported once and
// nothing is repeated.
class GameWatcher : public QObject
{
    Q_OBJECT

public:
    // Starts both timers at once. The host is the running system unless a test gives
    // its own.
    explicit GameWatcher(QObject *parent, const SteamHost &host = SteamHost::current(),
                         const GameScanSchedule &schedule = {});

    // Looks now, as both timers do, and reports a change. Steam's files are read only
    // here and only when a new game is about to be reported.
    void scan();

    // The game reported last, for a page that must hear it again; absent when play
    // stopped or nothing was found yet.
    std::optional<SteamGame> current_game() const;

Q_SIGNALS:
    // (name, appid) when a game starts or replaces the reported one; ("", "") when
    // play stops.
    void gameChanged(const QString &name, const QString &appid);

private:
    std::optional<QString> _last_appid;
    // The name reported with _last_appid.
    QString _last_name;
    QTimer *_timer = nullptr;
    SteamHost _host;
};

} // namespace velmo
