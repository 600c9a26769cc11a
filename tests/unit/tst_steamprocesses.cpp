// Steam's launcher found among real processes. ctest runs this in a private PID
// namespace with its own /proc: the scan sees these launchers only, not those of
// other tests running at the same time, and in the order they were started.

#include "integrations/steam.h"
#include "platform/processes.h"

#include "launcher.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using namespace velmo;

class TestSteamProcesses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void runningLaunchers_data();
    void runningLaunchers();
    void processTableListsItself();

private:
    QTemporaryDir _bin;
    std::vector<std::unique_ptr<Launcher>> _launchers;
};

void TestSteamProcesses::cleanup()
{
    _launchers.clear();
}

namespace {

struct LauncherRow {
    QString name;
    QStringList arguments;
    Launcher::Fate fate = Launcher::Runs;
};

// The system's process table, with launchers ended at chosen moments of the scan.
class RacingTable : public ProcessTable
{
public:
    explicit RacingTable(const std::vector<std::unique_ptr<Launcher>> &launchers) : _launchers(launchers) {}

    bool for_each(const std::function<bool(const ProcessEntry &)> &visit) const override
    {
        return system_process_table()->for_each([&](const ProcessEntry &process) {
            for (const auto &launcher : _launchers) {
                // Process ids are listed in increasing order: ending it while an earlier
                // one is visited ends it before its own name is read.
                if (launcher->fate == Launcher::EndsBeforeItsName && process.pid() < launcher->pid)
                    launcher->end();
                if (launcher->fate == Launcher::EndsBeforeItsArguments && process.pid() == launcher->pid)
                    launcher->end();
            }
            return visit(process);
        });
    }

private:
    const std::vector<std::unique_ptr<Launcher>> &_launchers;
};

} // namespace

Q_DECLARE_METATYPE(QList<LauncherRow>)

void TestSteamProcesses::runningLaunchers_data()
{
    QTest::addColumn<QList<LauncherRow>>("launchers");
    QTest::addColumn<QString>("appid"); // empty: none
    const QStringList tf2{"SteamLaunch", "AppId=440", "--", "/games/hl2.sh"};
    const QStringList dota{"SteamLaunch", "AppId=570", "--", "/games/dota.sh"};

    QTest::newRow("a launcher named reaper") << QList<LauncherRow>{{"reaper", tf2}} << "440";
    QTest::newRow("Reaper in other letter case") << QList<LauncherRow>{{"Reaper", tf2}} << "440";
    QTest::newRow("REAPER in capitals") << QList<LauncherRow>{{"REAPER", tf2}} << "440";
    QTest::newRow("a name that holds reaper") << QList<LauncherRow>{{"steam-reaper2", tf2}} << "440";
    QTest::newRow("appid=440 in other letter case")
            << QList<LauncherRow>{{"reaper", {"SteamLaunch", "appid=440"}}} << "";
    QTest::newRow("AppId=440 under another name") << QList<LauncherRow>{{"launcher", tf2}} << "";
    QTest::newRow("no launcher at all") << QList<LauncherRow>{} << "";
    QTest::newRow("a reaper without the argument, then a game")
            << QList<LauncherRow>{{"reaper", {"SteamLaunch", "AppId=", "--"}}, {"reaper", tf2}} << "440";
    QTest::newRow("two games: the first listed")
            << QList<LauncherRow>{{"reaper", tf2}, {"reaper", dota}} << "440";
    QTest::newRow("a game ending before its name is read")
            << QList<LauncherRow>{{"reaper", dota, Launcher::EndsBeforeItsName}, {"reaper", tf2}} << "440";
    QTest::newRow("a game ending before its arguments are read")
            << QList<LauncherRow>{{"reaper", dota, Launcher::EndsBeforeItsArguments}, {"reaper", tf2}} << "440";
    QTest::newRow("a zombie launcher, then a game")
            << QList<LauncherRow>{{"reaper", dota, Launcher::Zombie}, {"reaper", tf2}} << "440";
}

void TestSteamProcesses::runningLaunchers()
{
    QFETCH(QList<LauncherRow>, launchers);
    QFETCH(QString, appid);
    for (const LauncherRow &row : launchers) {
        _launchers.push_back(std::make_unique<Launcher>(_bin.path(), row.name, row.arguments, row.fate));
        QVERIFY2(_launchers.back()->wait_started(), qPrintable(row.name));
        if (row.fate == Launcher::Zombie)
            QVERIFY(_launchers.back()->make_zombie());
    }
    for (size_t i = 1; i < _launchers.size(); ++i)
        QVERIFY2(_launchers[i - 1]->pid < _launchers[i]->pid, "process ids wrapped around: run again");

    const RacingTable table(_launchers);
    SteamHost steam;
    steam.processes = &table;
    QCOMPARE(detect_running_steam_appid(steam).value_or(QString()), appid);
    for (const auto &launcher : _launchers) {
        if (launcher->fate == Launcher::EndsBeforeItsName || launcher->fate == Launcher::EndsBeforeItsArguments)
            QVERIFY2(launcher->ended(), "the launcher was meant to end during the scan");
    }

    steam.processes = nullptr; // no process enumeration: no game
    QVERIFY(!detect_running_steam_appid(steam));
}

void TestSteamProcesses::processTableListsItself()
{
    const qint64 self = QCoreApplication::applicationPid();
    QString name;
    QStringList arguments;
    bool ours = false;
    QVERIFY(system_process_table()->for_each([&](const ProcessEntry &process) {
        if (process.pid() != self)
            return true;
        name = process.name();
        arguments = process.arguments();
        ours = process.is_ours();
        return false;
    }));
    QCOMPARE(name, QStringLiteral("tst_steamproces")); // at most 15 bytes
    QCOMPARE(arguments, QCoreApplication::arguments());
    QVERIFY(ours);
}

QTEST_GUILESS_MAIN(TestSteamProcesses)
#include "tst_steamprocesses.moc"
