// The in-memory registry stands in for the Windows one in every test of the Windows
// paths, so it must keep the rules those paths rely on.

#include "platform/memoryregistry.h"
#include "platform/registry.h"

#include <QtTest>

using namespace velmo;

namespace {
// The Run key path and value name used by several tests. They are in mixed case so the
// case-folding checks can upper- and lower-case them.
const QString RUN = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString NAME = QStringLiteral("VelmoMessenger");
} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedReads();
    void namesIgnoreLetterCase();
    void setNeverCreatesAKey();
    void setQueryDelete();
    void deniedWritesChangeNothing();
    void deniedReadsReadAsAbsent();
    void noRegistryOutsideWindows();
};

void TestRegistry::typedReads()
{
    MemoryRegistry registry;
    // put_dword and put_string set up data and create the key as needed, unlike set_string, which
    // needs an existing key.
    registry.put_dword(QStringLiteral("Software\\Valve\\Steam"), QStringLiteral("RunningAppID"), 440);
    registry.put_string(QStringLiteral("Software\\Valve\\Steam"), QStringLiteral("SteamPath"), QStringLiteral("c:/steam"));
    const QString steam = QStringLiteral("Software\\Valve\\Steam");

    QCOMPARE(registry.read_dword(steam, QStringLiteral("RunningAppID")), std::optional<quint32>(440));
    QCOMPARE(registry.read_string(steam, QStringLiteral("SteamPath")), std::optional<QString>(QStringLiteral("c:/steam")));
    // A value of the other type reads as absent, but exists.
    QVERIFY(!registry.read_string(steam, QStringLiteral("RunningAppID")));
    QVERIFY(!registry.read_dword(steam, QStringLiteral("SteamPath")));
    QVERIFY(registry.has_value(steam, QStringLiteral("RunningAppID")));
    // A missing value and a missing key both read as an empty optional.
    QVERIFY(!registry.read_dword(steam, QStringLiteral("Missing")));
    QVERIFY(!registry.read_dword(QStringLiteral("Software\\Missing"), QStringLiteral("RunningAppID")));
}

void TestRegistry::namesIgnoreLetterCase()
{
    MemoryRegistry registry;
    registry.put_string(RUN, NAME, QStringLiteral("x"));
    QVERIFY(registry.has_value(RUN.toUpper(), NAME.toLower()));
    // set_string reaches the value stored under other letter case rather than adding a second one,
    // as the read with the original case shows.
    QVERIFY(registry.set_string(RUN.toLower(), NAME.toUpper(), QStringLiteral("y")));
    QCOMPARE(registry.read_string(RUN, NAME), std::optional<QString>(QStringLiteral("y")));
}

void TestRegistry::setNeverCreatesAKey()
{
    MemoryRegistry registry;
    // The Run key was never added, so the write fails and leaves nothing behind.
    QVERIFY(!registry.set_string(RUN, NAME, QStringLiteral("\"C:\\velmo.exe\" --minimized")));
    QVERIFY(!registry.has_value(RUN, NAME));
    // Deleting from a key that is not there: the value does not exist, nothing to do.
    QVERIFY(registry.delete_value(RUN, NAME));
}

void TestRegistry::setQueryDelete()
{
    MemoryRegistry registry;
    // add_key creates the key with no values, which is the state set_string needs.
    registry.add_key(RUN);
    QVERIFY(!registry.has_value(RUN, NAME));
    QVERIFY(registry.set_string(RUN, NAME, QStringLiteral("first")));
    QVERIFY(registry.set_string(RUN, NAME, QStringLiteral("second")));
    QCOMPARE(registry.read_string(RUN, NAME), std::optional<QString>(QStringLiteral("second")));
    QVERIFY(registry.delete_value(RUN, NAME));
    QVERIFY(!registry.has_value(RUN, NAME));
    // Deleting a value that is already gone still reports success.
    QVERIFY(registry.delete_value(RUN, NAME));
}

void TestRegistry::deniedWritesChangeNothing()
{
    MemoryRegistry registry;
    registry.put_string(RUN, NAME, QStringLiteral("kept"));
    // With read_only set, set_string and delete_value fail and the stored string is left as it
    // was.
    registry.read_only = true;
    QVERIFY(!registry.set_string(RUN, NAME, QStringLiteral("other")));
    QVERIFY(!registry.delete_value(RUN, NAME));
    QCOMPARE(registry.read_string(RUN, NAME), std::optional<QString>(QStringLiteral("kept")));
}

void TestRegistry::deniedReadsReadAsAbsent()
{
    MemoryRegistry registry;
    registry.put_string(RUN, NAME, QStringLiteral("kept"));
    registry.put_dword(RUN, QStringLiteral("Number"), 7);
    // With unreadable set, has_value and both typed reads report nothing while the data stays.
    // Once the flag is cleared, reads, has_key in other letter case and value_names see the data
    // again.
    registry.unreadable = true;
    QVERIFY(!registry.has_value(RUN, NAME));
    QVERIFY(!registry.read_string(RUN, NAME));
    QVERIFY(!registry.read_dword(RUN, QStringLiteral("Number")));
    registry.unreadable = false;
    QCOMPARE(registry.read_string(RUN, NAME), std::optional<QString>(QStringLiteral("kept")));
    QVERIFY(registry.has_key(RUN.toUpper()));
    QStringList names = registry.value_names(RUN);
    // Sorted so that the comparison does not depend on the order value_names returns.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Number"), NAME}));
}

void TestRegistry::noRegistryOutsideWindows()
{
    // In this build both accessors start out null. set_system_registry swaps in the memory
    // registry, and passing nullptr restores the empty state, so code run later sees no registry.
    QCOMPARE(platform_registry(), nullptr);
    QCOMPARE(system_registry(), nullptr);
    MemoryRegistry registry;
    set_system_registry(&registry);
    QCOMPARE(system_registry(), &registry);
    set_system_registry(nullptr);
    QCOMPARE(system_registry(), nullptr);
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
