#pragma once

#include <QObject>

class QWebChannel;

namespace velmo {

// Keeps the web channel's property-update timer asleep while nothing is to be sent.
//
// Qt 5.15's publisher starts its 50 ms timer whenever the page's client reports
// itself idle and then leaves it running for as long as the page lives, whether or
// not a property ever changes: twenty wake-ups a second of the main thread, all day
// in the tray. Qt 6 starts that timer only when a property changes, which no
// property of the bridge does. On Qt 5 the guard stops it at each of its ticks: it
// blocks updates, which stops the timer (the one public switch that does), and
// unblocks them at once, which sends whatever was pending exactly as the tick itself
// would have. Only a property change or the client's next idle report starts the
// timer again, and its first tick stops it again, so this holds through every page
// load and reload without watching them. Plain signals and the answers to calls
// never wait for that timer.
class ChannelTimerGuard : public QObject
{
    Q_OBJECT

public:
    // A child of the channel. Does nothing on Qt 6, whose publisher never starts
    // the timer for nothing (and restarts it when updates are unblocked), nor where
    // the publisher is not the channel's child it has been from Qt 5.4 to 5.15.
    explicit ChannelTimerGuard(QWebChannel *channel);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWebChannel *_channel = nullptr;
    QObject *_publisher = nullptr;
};

} // namespace velmo
