#include "shell/channeltimerguard.h"

#include "foundation/settings.h"

#include <QEvent>
#include <QWebChannel>

namespace velmo {

ChannelTimerGuard::ChannelTimerGuard(QWebChannel *channel)
    : QObject(channel)
    , _channel(channel)
{
    if (USE_QT6)
        return;
    // The publisher is the channel's private helper, created with it; its timer's
    // ticks reach it as timer events, which pass through an event filter first.
    const QList<QObject *> children = channel->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly);
    for (QObject *child : children) {
        if (child->inherits("QMetaObjectPublisher")) {
            _publisher = child;
            _publisher->installEventFilter(this);
            break;
        }
    }
}

bool ChannelTimerGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Updates someone else blocked stay blocked: unblocking would send them.
    if (watched == _publisher && event->type() == QEvent::Timer && !_channel->blockUpdates()) {
        _channel->setBlockUpdates(true);
        _channel->setBlockUpdates(false);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmo
