#include "foundation/settings.h"
#include "shell/channeltimerguard.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWebChannel>
#include <QWebChannelAbstractTransport>
#include <QtTest>

using namespace velmo;

namespace {

// The web channel's message types, as qwebchannel.js numbers them.
enum MessageType {
    Signal = 1,
    PropertyUpdate = 2,
    Init = 3,
    Idle = 4,
    InvokeMethod = 6,
    ConnectToSignal = 7,
    Response = 10,
};

// What the page's client would see, and a way to speak as it.
class RecordingTransport : public QWebChannelAbstractTransport
{
public:
    void sendMessage(const QJsonObject &message) override { messages.append(message); }
    void receive(const QJsonObject &message) { Q_EMIT messageReceived(message, this); }
    int count(MessageType type) const
    {
        return int(std::count_if(messages.cbegin(), messages.cend(),
                                 [type](const QJsonObject &m) { return m.value(QStringLiteral("type")).toInt() == type; }));
    }

    QList<QJsonObject> messages;
};

class Published : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)

public:
    int level() const { return _level; }
    void setLevel(int level)
    {
        _level = level;
        Q_EMIT levelChanged();
    }

public Q_SLOTS:
    QString answer(const QString &text) { return text + QStringLiteral(" !"); }

Q_SIGNALS:
    void levelChanged();
    void gameChanged(const QString &name, const QString &appid);

private:
    int _level = 0;
};

// Counts the ticks of the publisher's timer. Installed after the guard, so it sees
// every tick before the guard does.
class TickCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++ticks;
        return false;
    }
    int ticks = 0;
};

// A channel with the guard, one object, one client connected and initialised: the
// state after the page's load, before its client reports itself idle.
struct Setup
{
    Setup()
    {
        channel.registerObject(QStringLiteral("bridge"), &object);
        new ChannelTimerGuard(&channel);
        for (QObject *child : channel.findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->inherits("QMetaObjectPublisher"))
                child->installEventFilter(&counter);
        }
        channel.connectTo(&transport);
        transport.receive({{QStringLiteral("type"), Init}, {QStringLiteral("id"), 1}});
    }

    void client_idle() { transport.receive({{QStringLiteral("type"), Idle}}); }

    Published object;
    QWebChannel channel;
    RecordingTransport transport;
    TickCounter counter;
};

// Eight periods of the publisher's 50 ms timer.
constexpr int QUIET_MS = 400;

} // namespace

class TestChannelTimerGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timerSleepsOnceTheClientIsIdle_data();
    void timerSleepsOnceTheClientIsIdle();
    void signalsAndAnswersArriveAtOnce();
    void propertyUpdatesStillArrive();
    void updatesBlockedByTheProgramStayBlocked();
};

void TestChannelTimerGuard::timerSleepsOnceTheClientIsIdle_data()
{
    QTest::addColumn<int>("loads");
    QTest::newRow("after the first page load") << 1;
    QTest::newRow("after two reloads of the page") << 3;
}

void TestChannelTimerGuard::timerSleepsOnceTheClientIsIdle()
{
    QFETCH(int, loads);
    Setup setup;
    QVERIFY(setup.counter.ticks == 0);
    setup.client_idle();
    for (int load = 1; load < loads; ++load) {
        QTest::qWait(QUIET_MS);
        // A reload: the new page's client initialises and reports itself idle again.
        setup.transport.receive({{QStringLiteral("type"), Init}, {QStringLiteral("id"), load + 1}});
        setup.client_idle();
    }
    QTest::qWait(QUIET_MS);
    // Qt 5.15 ticks once more, into the guard; Qt 6 never starts the timer for nothing.
    QVERIFY2(setup.counter.ticks <= 1, qPrintable(QString::number(setup.counter.ticks)));
    QVERIFY(!setup.channel.blockUpdates());
    QCOMPARE(setup.transport.count(Response), loads);
}

void TestChannelTimerGuard::signalsAndAnswersArriveAtOnce()
{
    Setup setup;
    setup.client_idle();
    QTest::qWait(QUIET_MS);
    const int ticks = setup.counter.ticks;

    // The page's client listens to the signal, as bridge.gameChanged.connect does.
    setup.transport.receive({{QStringLiteral("type"), ConnectToSignal},
                             {QStringLiteral("object"), QStringLiteral("bridge")},
                             {QStringLiteral("signal"),
                              setup.object.metaObject()->indexOfSignal("gameChanged(QString,QString)")}});
    Q_EMIT setup.object.gameChanged(QStringLiteral("Team Fortress 2"), QStringLiteral("440"));
    QCOMPARE(setup.transport.count(Signal), 1);
    const QJsonObject signal = setup.transport.messages.last();
    QCOMPARE(signal.value(QStringLiteral("args")).toVariant(), QVariant(QVariantList{QStringLiteral("Team Fortress 2"), QStringLiteral("440")}));

    const int answer_index = setup.object.metaObject()->indexOfMethod("answer(QString)");
    setup.transport.receive({{QStringLiteral("type"), InvokeMethod}, {QStringLiteral("id"), 7},
                             {QStringLiteral("object"), QStringLiteral("bridge")},
                             {QStringLiteral("method"), answer_index},
                             {QStringLiteral("args"), QJsonArray{QStringLiteral("skipped")}}});
    const QJsonObject response = setup.transport.messages.last();
    QCOMPARE(response.value(QStringLiteral("type")).toInt(), int(Response));
    QCOMPARE(response.value(QStringLiteral("id")).toInt(), 7);
    QCOMPARE(response.value(QStringLiteral("data")).toString(), QStringLiteral("skipped !"));
    // Neither needed the timer.
    QCOMPARE(setup.counter.ticks, ticks);
}

void TestChannelTimerGuard::propertyUpdatesStillArrive()
{
    Setup setup;
    setup.client_idle();
    QTest::qWait(QUIET_MS);

    for (int level = 1; level <= 2; ++level) {
        setup.object.setLevel(level);
        QTRY_COMPARE(setup.transport.count(PropertyUpdate), level);
        const QJsonObject update = setup.transport.messages.last();
        const QJsonObject object = update.value(QStringLiteral("data")).toArray().first().toObject();
        const QJsonObject properties = object.value(QStringLiteral("properties")).toObject();
        const int index = setup.object.metaObject()->indexOfProperty("level");
        QCOMPARE(properties.value(QString::number(index)).toInt(), level);
        // The client takes the update in and reports itself idle again; then Qt 5's
        // timer goes back to sleep. (Qt 6 keeps its timer running once a property
        // has changed, which no property of the bridge ever does; the guard leaves
        // Qt 6 alone, since unblocking updates there restarts the timer.)
        setup.client_idle();
        const int ticks = setup.counter.ticks;
        QTest::qWait(QUIET_MS);
        if (!USE_QT6)
            QVERIFY2(setup.counter.ticks - ticks <= 1, qPrintable(QString::number(setup.counter.ticks - ticks)));
    }
    QVERIFY(!setup.channel.blockUpdates());
}

void TestChannelTimerGuard::updatesBlockedByTheProgramStayBlocked()
{
    Setup setup;
    setup.client_idle();
    QTest::qWait(QUIET_MS);
    setup.channel.setBlockUpdates(true);
    setup.object.setLevel(5);
    QTest::qWait(QUIET_MS);
    QCOMPARE(setup.transport.count(PropertyUpdate), 0);
    QVERIFY(setup.channel.blockUpdates());
    setup.channel.setBlockUpdates(false);
    QTRY_COMPARE(setup.transport.count(PropertyUpdate), 1);
}

QTEST_GUILESS_MAIN(TestChannelTimerGuard)
#include "tst_channeltimerguard.moc"
