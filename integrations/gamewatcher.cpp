#include "integrations/gamewatcher.h"

#include <QTimer>

namespace velmo {

namespace {
constexpr int FIRST_SCAN_MS = 2000;
constexpr int SCAN_INTERVAL_MS = 30000;
} // namespace

GameWatcher::GameWatcher(QObject *parent, const SteamHost &host)
    : QObject(parent)
    , _host(host)
{
    _timer = new QTimer(this);
    connect(_timer, &QTimer::timeout, this, &GameWatcher::_scan);
    _timer->start(SCAN_INTERVAL_MS);
    QTimer::singleShot(FIRST_SCAN_MS, this, &GameWatcher::_scan);
}

void GameWatcher::_scan()
{
    const std::optional<QString> appid = detect_running_steam_appid(_host);
    if (appid == _last_appid)
        return;
    // Stored before the name lookup and the signal: whatever a receiver does, the
    // next scan compares against what was reported.
    _last_appid = appid;
    _last_name = appid ? _game_name_from_appid(*appid, _host) : QString();
    if (appid)
        Q_EMIT gameChanged(_last_name, *appid);
    else
        Q_EMIT gameChanged(QString(), QString());
}

} // namespace velmo
