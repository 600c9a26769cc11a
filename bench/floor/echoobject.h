#pragma once

#include <QObject>
#include <QString>

// One slot with the shape of the program's quickest bridge call (two texts in, a
// text out at once).
class EchoObject : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    QString echo(const QString &first, const QString &second)
    {
        Q_UNUSED(first)
        Q_UNUSED(second)
        return QStringLiteral("skipped");
    }
};
