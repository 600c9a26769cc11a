#pragma once

#include <QStringList>

class QWebEngineProfile;

namespace benchfloor {

// A named, disk-backed profile like the program's: storage name, persistent storage
// and cache folders under $HOME/.local/share/<folder>, cookies forced to disk.
QWebEngineProfile *make_profile(const QString &folder);

// "URL [--hidden]": the page to load, and whether the window stays unmapped.
struct FloorArgs
{
    QString url;
    bool hidden = false;
};
FloorArgs parse_args(const QStringList &arguments);

} // namespace benchfloor
