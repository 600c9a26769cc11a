#include "integrations/gamewatcher.h"

#include <QTimer>

namespace velmo {

GameWatcher::GameWatcher(QObject *parent, const SteamHost &host, const GameScanSchedule &schedule)
    : QObject(parent)
    , _host(host)
{
    _timer = new QTimer(this);
    connect(_timer, &QTimer::timeout, this, &GameWatcher::scan);
    _timer->start(schedule.interval_ms);
    QTimer::singleShot(schedule.first_scan_ms, this, &GameWatcher::scan);
}

std::optional<SteamGame> GameWatcher::current_game() const
{
    if (!_last_appid)
        return std::nullopt;
    return SteamGame{_last_name, *_last_appid};
}

void GameWatcher::scan()
{
    const std::optional<QString> appid = detect_running_steam_appid(_host);
    if (appid == _last_appid)
        return;
    // Stored before the name lookup and the signal: whatever a receiver does, the
    // next scan compares against what was reported.
    _last_appid = appid;
    _last_name = appid ? game_name_from_appid(*appid, _host) : QString();
    if (appid)
        Q_EMIT gameChanged(_last_name, *appid);
    else
        Q_EMIT gameChanged(QString(), QString());
}

} // namespace velmo
