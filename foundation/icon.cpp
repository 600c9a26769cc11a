/*
 * Finds the program's icon by trying, in order, an icon.png beside the executable and then the
 * installed system icon.
 */
#include "foundation/icon.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace velmo {

QStringList ICON_CANDIDATES()
{
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/icon.png"),
            QString::fromUtf8(SYSTEM_ICON_PATH)};
}

QString find_icon()
{
    for (const QString &path : ICON_CANDIDATES()) {
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

} // namespace velmo
