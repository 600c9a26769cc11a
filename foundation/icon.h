#pragma once

#include <QString>
#include <QStringList>

namespace velmo {

constexpr char SYSTEM_ICON_PATH[] = "/usr/share/icons/hicolor/256x256/apps/velmo-messenger.png";

// icon.png beside the executable first, then the installed hicolor icon.
QStringList ICON_CANDIDATES();

// The first candidate that exists, or the empty text. Looks at the disk every call.
QString find_icon();

} // namespace velmo
