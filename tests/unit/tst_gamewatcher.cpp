// The game watcher driven by Steam's Windows traces through the in-memory registry:
// RunningAppID says which game runs, SteamPath leads to the manifests. On Linux a
// backslash is an ordinary character of a file name, so "Steam\steamapps" is one
// directory of the temporary root and the Windows joins run on a real disk.

#include "integrations/gamewatcher.h"
#include "integrations/steam.h"
#include "platform/memoryregistry.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace velmo;

namespace {
const QString STEAM_KEY = QString::fromLatin1(STEAM_REG_KEY);
const QString RUNNING = QStringLiteral("RunningAppID");
} // namespace

class TestGameWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void transitions_data();
    void transitions();
    void timers();
    void scheduleGivenByTheOwner();
    void steamFilesReadOnlyOnChange();

private:
    // A number, or no value at all when running is invalid.
    void set_running(const QVariant &running);
    SteamHost host() const;

    QTemporaryDir _root;
    MemoryRegistry _registry;
};

void TestGameWatcher::init()
{
    QVERIFY(_root.isValid());
    const QString library = _root.path() + QStringLiteral("/Steam\\steamapps");
    QDir().mkpath(library);
    const QList<QPair<QString, QByteArray>> games{{"730", "Counter-Strike 2"}, {"440", "Team Fortress 2"}};
    for (const auto &game : games) {
        QFile manifest(library + QStringLiteral("\\appmanifest_%1.acf").arg(game.first));
        QVERIFY(manifest.open(QIODevice::WriteOnly));
        manifest.write("\"AppState\"\n{\n\t\"appid\"\t\t\"" + game.first.toLatin1() + "\"\n\t\"name\"\t\t\""
                       + game.second + "\"\n}\n");
    }
    _registry = MemoryRegistry();
    _registry.put_string(STEAM_KEY, QStringLiteral("SteamPath"), _root.path() + QStringLiteral("/Steam"));
}

void TestGameWatcher::set_running(const QVariant &running)
{
    if (running.isValid())
        _registry.put_dword(STEAM_KEY, RUNNING, running.toUInt());
    else
        _registry.delete_value(STEAM_KEY, RUNNING);
}

SteamHost TestGameWatcher::host() const
{
    SteamHost host;
    host.is_windows = true;
    host.registry = &_registry;
    return host;
}

void TestGameWatcher::transitions_data()
{
    QTest::addColumn<QVariant>("before");  // RunningAppID at the previous scan
    QTest::addColumn<QVariant>("now");     // at this scan
    QTest::addColumn<QStringList>("report"); // (name, appid), or empty: no signal
    QTest::addColumn<QString>("last");     // what is held afterwards; empty: absent

    QTest::newRow("no game, still none") << QVariant() << QVariant() << QStringList() << "";
    QTest::newRow("no game, RunningAppID 0") << QVariant() << QVariant(0u) << QStringList() << "";
    QTest::newRow("a game starts") << QVariant() << QVariant(730u)
                                   << QStringList{"Counter-Strike 2", "730"} << "730";
    QTest::newRow("a game without a manifest starts") << QVariant(0u) << QVariant(570u)
                                                      << QStringList{"Jeu Steam 570", "570"} << "570";
    QTest::newRow("the same game still runs") << QVariant(730u) << QVariant(730u) << QStringList() << "730";
    QTest::newRow("another game replaces it") << QVariant(730u) << QVariant(440u)
                                              << QStringList{"Team Fortress 2", "440"} << "440";
    QTest::newRow("play stops") << QVariant(730u) << QVariant() << QStringList{"", ""} << "";
    QTest::newRow("play stops, RunningAppID 0") << QVariant(440u) << QVariant(0u) << QStringList{"", ""} << "";
}

void TestGameWatcher::transitions()
{
    QFETCH(QVariant, before);
    QFETCH(QVariant, now);
    QFETCH(QStringList, report);
    QFETCH(QString, last);

    GameWatcher watcher(nullptr, host());
    QVERIFY(!watcher.current_game());
    QSignalSpy spy(&watcher, &GameWatcher::gameChanged);
    set_running(before);
    watcher.scan();
    spy.clear();

    set_running(now);
    watcher.scan();
    if (report.isEmpty()) {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), report.at(0));
        QCOMPARE(spy.at(0).at(1).toString(), report.at(1));
    }
    const std::optional<SteamGame> held = watcher.current_game();
    QCOMPARE(held ? held->appid : QString(), last);
    QCOMPARE(held.has_value(), !last.isEmpty());
    if (held && !report.isEmpty())
        QCOMPARE(held->name, report.at(0));
}

void TestGameWatcher::timers()
{
    set_running(730u);
    QObject owner;
    auto *watcher = new GameWatcher(&owner, host());
    QCOMPARE(watcher->parent(), &owner);
    QSignalSpy spy(watcher, &GameWatcher::gameChanged);

    // The repeating timer belongs to the watcher and goes with it.
    const QList<QTimer *> timers = watcher->findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first()->interval(), 30000);
    QVERIFY(!timers.first()->isSingleShot());
    QVERIFY(timers.first()->isActive());

    // Nothing while the window is still being built; the first scan comes from the
    // event loop, two seconds on, long before the first of the repeating timer.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 15000);
    QCOMPARE(spy.at(0), (QList<QVariant>{QStringLiteral("Counter-Strike 2"), QStringLiteral("730")}));
}

void TestGameWatcher::scheduleGivenByTheOwner()
{
    // The first scan and the repeating one follow the schedule the owner gives.
    set_running(730u);
    GameWatcher watcher(nullptr, host(), GameScanSchedule{10, 200});
    QSignalSpy spy(&watcher, &GameWatcher::gameChanged);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    QCOMPARE(spy.at(0), (QList<QVariant>{QStringLiteral("Counter-Strike 2"), QStringLiteral("730")}));

    set_running(440u);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 5000);
    QCOMPARE(spy.at(1), (QList<QVariant>{QStringLiteral("Team Fortress 2"), QStringLiteral("440")}));
    QCOMPARE(watcher.findChild<QTimer *>()->interval(), 200);
}

void TestGameWatcher::steamFilesReadOnlyOnChange()
{
    // Every file opened under the root (manifests, library lists) is an event here.
    const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(notify >= 0);
    QVERIFY(inotify_add_watch(notify, QFile::encodeName(_root.path()).constData(), IN_OPEN) >= 0);
    const auto opened = [notify] {
        int events = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = ::read(notify, buffer, sizeof(buffer))) > 0) {
            for (char *p = buffer; p < buffer + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
                ++events;
        }
        return events;
    };

    GameWatcher watcher(nullptr, host());
    QSignalSpy spy(&watcher, &GameWatcher::gameChanged);
    set_running(730u);
    watcher.scan();
    QCOMPARE(spy.count(), 1);
    QVERIFY(opened() > 0);

    watcher.scan(); // the same game
    QCOMPARE(opened(), 0);
    set_running(QVariant());
    watcher.scan(); // play stops
    QCOMPARE(spy.count(), 2);
    QCOMPARE(opened(), 0);
    watcher.scan(); // still no game
    QCOMPARE(opened(), 0);

    // Nothing is kept from one report to the next: the name is looked up again.
    set_running(730u);
    watcher.scan();
    QCOMPARE(spy.count(), 3);
    QVERIFY(opened() > 0);
    ::close(notify);
}

QTEST_GUILESS_MAIN(TestGameWatcher)
#include "tst_gamewatcher.moc"
