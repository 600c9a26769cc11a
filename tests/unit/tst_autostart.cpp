/*
 * Tests the two autostart halves: XdgAutostart, which reads and writes an override file under a
 * temporary home, and RunKeyAutostart, which works on an in-memory registry. Each row gets a fresh
 * home and a global handler that records every message. Most rows expect the code under test to
 * log nothing while its debug category is off, and exactly one line once it is on. Permission rows
 * run the call under test with filesystem ids switched away from root, so denied access behaves as
 * it would for a user.
 */
#include "integrations/autostart.h"
#include "platform/memoryregistry.h"

#include <QtTest>

#include <QMap>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmo;

namespace {

// The override that turns autostart off: 16 bytes for the header line plus 12 for the key line,
// the 28 that turningOffWritesTheTwoLines checks.
const QByteArray OFF_TEXT("[Desktop Entry]\nHidden=true\n");

// As root, file permissions are not checked. Filesystem ids other than 0 drop
// the capabilities that bypass them, for the calling thread only, so a read-only
// directory or an unreadable file fails as it would for a user.
class AsUnprivilegedUser
{
public:
    // Switches only when running as root, since any other user already meets permission checks;
    // the destructor undoes the two calls in reverse order.
    AsUnprivilegedUser()
    {
        if (::geteuid() == 0) {
            ::setfsgid(65534);
            ::setfsuid(65534);
            _switched = true;
        }
    }
    // Restores root's filesystem ids only if the constructor changed them, so on a non-root run
    // the scope has no effect at all.
    ~AsUnprivilegedUser()
    {
        if (_switched) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }

private:
    bool _switched = false;
};

// Collects everything the code under test logs: its failures are silent unless
// velmo.autostart is turned on.
QStringList logged;
// Takes every message whatever its type, so comparing `logged` to an empty list proves nothing got
// past the category filter.
void collect_messages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logged << message;
}

// The current user's Run key and this program's value in it, in the in-memory registry
// that stands in for the Windows one.
const QString RUN_KEY = QString::fromLatin1(AUTOSTART_REG_KEY);
const QString RUN_NAME = QString::fromLatin1(AUTOSTART_REG_NAME);

// The Run key half as this program uses it, on the given registry.
RunKeyAutostart run_key(Registry *registry)
{
    // Each call builds a new RunKeyAutostart over the given registry, with the command from
    // autostart_command(), which may be null.
    return RunKeyAutostart(registry, RUN_NAME, autostart_command());
}

QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    // A failed open yields a marker instead of empty bytes, so an unreadable file never compares
    // equal to an expected empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void write_bytes(const QString &path, const QByteArray &bytes)
{
    // A failing check here marks the test failed and returns from this helper only; the calling
    // test carries on.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Every entry under `root`, with each file's content, to show that nothing changed.
QStringList snapshot(const QString &root)
{
    QStringList entries;
    // Hidden and System take in dotted entries such as .config; each file is recorded as its path
    // plus its content in hex, each directory as its path plus a slash.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        entries << path + (info.isDir() ? QStringLiteral("/") : QString::fromLatin1(read_bytes(path).toHex()));
    }
    // Sorted so that two snapshots compare equal whatever order the iterator walked in.
    entries.sort();
    return entries;
}

} // namespace

// QtTest runs initTestCase once, then init and cleanup around every row of every test slot.
class TestAutostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void readRule_data();
    void readRule();
    void turningOffWritesTheTwoLines_data();
    void turningOffWritesTheTwoLines();
    void turningOffReplacesTheFileWhole();
    void turningOnDeletesTheOverride_data();
    void turningOnDeletesTheOverride();
    void failedWritesChangeNothing_data();
    void failedWritesChangeNothing();
    void overrideFollowsTheHomeDirectoryOnly();
    void runKeyRead_data();
    void runKeyRead();
    void runKeyOffThenOnStoresThisProgram();
    void runKeyOffWhenTheValueIsGone();
    void runKeyFailuresChangeNothing_data();
    void runKeyFailuresChangeNothing();

private:
    // Owned: made in init and deleted in cleanup, which removes the whole tree with it.
    QTemporaryDir *_home = nullptr;
    // The override path under the temporary home; it is only computed here, and each row decides
    // what exists there.
    QString _override;
    // The handler in place before init, put back in cleanup so message capture stays within one
    // row.
    QtMessageHandler _previous_handler = nullptr;
};

void TestAutostart::initTestCase()
{
    // Directories made here stay searchable by the unprivileged user of the
    // permission rows, whatever the caller's mask.
    ::umask(022);
}

// Gives every row the same start: a new empty home, an empty log and the capturing handler.
void TestAutostart::init()
{
    _home = new QTemporaryDir;
    QVERIFY(_home->isValid());
    // Searchable by the unprivileged user of the permission rows.
    QVERIFY(QFile::setPermissions(_home->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther));
    _override = _home->path() + QStringLiteral("/.config/autostart/velmo-messenger.desktop");
    logged.clear();
    _previous_handler = qInstallMessageHandler(collect_messages);
}

void TestAutostart::cleanup()
{
    // Clearing the filter rules turns the debug category off again, so a row that enabled it
    // cannot break a later row's silence check.
    qInstallMessageHandler(_previous_handler);
    QLoggingCategory::setFilterRules(QString());
    delete _home;
    _home = nullptr;
}

void TestAutostart::readRule_data()
{
    // kind picks the setup: absent makes nothing; file and unreadable write content at the
    // override; link points the override at a file elsewhere; dangling points it at nothing;
    // directory puts a directory there.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no override at all means on") << "absent" << QByteArray() << true;
    QTest::newRow("exactly the two lines mean off") << "file" << OFF_TEXT << false;
    QTest::newRow("Hidden=true among other keys means off")
            << "file" << QByteArray("[Desktop Entry]\nName=Velmo Messenger\nHidden=true\nExec=velmo-messenger\n")
            << false;
    // Pins a plain substring match: Hidden=true inside another key's value, with more letters
    // after it, still reads as off.
    QTest::newRow("Hidden=true inside a longer line means off")
            << "file" << QByteArray("[Desktop Entry]\nX-Note=Hidden=trueish\n") << false;
    QTest::newRow("Hidden=true without a final line feed means off")
            << "file" << QByteArray("[Desktop Entry]\nHidden=true") << false;
    QTest::newRow("Hidden=false means on") << "file" << QByteArray("[Desktop Entry]\nHidden=false\n") << true;
    // The match is exact: other letter case or blanks around the equals sign leave autostart on.
    QTest::newRow("the key in other letter case means on")
            << "file" << QByteArray("[Desktop Entry]\nhidden=true\n") << true;
    QTest::newRow("the value in other letter case means on")
            << "file" << QByteArray("[Desktop Entry]\nHidden=True\n") << true;
    QTest::newRow("blanks around the equals sign mean on")
            << "file" << QByteArray("[Desktop Entry]\nHidden = true\n") << true;
    QTest::newRow("an empty file means on") << "file" << QByteArray() << true;
    // Bytes that are not valid text make the whole file count as on, Hidden=true included.
    QTest::newRow("bytes that do not decode mean on, even beside Hidden=true")
            << "file" << QByteArray("[Desktop Entry]\nName=\xff\xfe\nHidden=true\n") << true;
    QTest::newRow("a symbolic link to an off override is followed") << "link" << OFF_TEXT << false;
    QTest::newRow("a dangling symbolic link means on") << "dangling" << QByteArray() << true;
    // With mode 0 the read fails only under the switched ids; as root it would succeed.
    QTest::newRow("an unreadable override means on, even holding Hidden=true")
            << "unreadable" << OFF_TEXT << true;
    QTest::newRow("a directory in its place means on") << "directory" << QByteArray() << true;
}

void TestAutostart::readRule()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, enabled);

    // target lies outside the autostart folder, so the link row proves the link is followed; in
    // the dangling row it is never written.
    const QString target = _home->path() + QStringLiteral("/elsewhere.desktop");
    if (kind == QLatin1String("file") || kind == QLatin1String("unreadable")) {
        write_bytes(_override, content);
    } else if (kind == QLatin1String("link")) {
        write_bytes(target, content);
        QVERIFY(QDir().mkpath(QFileInfo(_override).absolutePath()));
        QVERIFY(QFile::link(target, _override));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QDir().mkpath(QFileInfo(_override).absolutePath()));
        QVERIFY(QFile::link(target, _override));
    } else if (kind == QLatin1String("directory")) {
        // The inner file holds the off text, so a reader that wandered into the directory would
        // wrongly answer off.
        QVERIFY(QDir().mkpath(_override));
        write_bytes(_override + QStringLiteral("/inner"), OFF_TEXT);
    }
    // The file gets mode 0 and its parent folders 0755, so the unprivileged user reaches the file
    // and fails only at reading it.
    if (kind == QLatin1String("unreadable")) {
        QVERIFY(::chmod(QFile::encodeName(_override).constData(), 0) == 0);
        for (const QString &dir : {_home->path() + QStringLiteral("/.config"), QFileInfo(_override).absolutePath()})
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
    }

    bool answer = false;
    {
        // Only the read runs under the switched ids; setup and the checks run with the caller's
        // own.
        AsUnprivilegedUser user;
        answer = XdgAutostart(_override).is_enabled();
    }
    QCOMPARE(answer, enabled);
    // Every outcome, the unreadable one included, is reached without a single log line while the
    // category is off.
    QCOMPARE(logged, QStringList());
}

void TestAutostart::turningOffWritesTheTwoLines_data()
{
    QTest::addColumn<QString>("before");
    // before ranges from no ~/.config at all up to an override already in place, so each folder
    // level the write may have to create is covered.
    QTest::newRow("no ~/.config: it is created with the autostart directory") << "nothing";
    QTest::newRow("~/.config without an autostart directory") << "config";
    QTest::newRow("an empty autostart directory") << "autostart";
    QTest::newRow("an override with other content is replaced") << "other";
    QTest::newRow("an override that is already off stays so") << "off";
}

void TestAutostart::turningOffWritesTheTwoLines()
{
    QFETCH(QString, before);
    if (before == QLatin1String("config"))
        QVERIFY(QDir().mkpath(_home->path() + QStringLiteral("/.config")));
    else if (before == QLatin1String("autostart"))
        QVERIFY(QDir().mkpath(QFileInfo(_override).absolutePath()));
    else if (before == QLatin1String("other"))
        write_bytes(_override, "[Desktop Entry]\nName=Something much longer than twenty-eight bytes\nExec=true\n");
    else if (before == QLatin1String("off"))
        write_bytes(_override, OFF_TEXT);

    QVERIFY(XdgAutostart(_override).set_enabled(false));

    // With the 28-byte size check, this proves no tail of the longer replaced file survives.
    QCOMPARE(read_bytes(_override), OFF_TEXT);
    QCOMPARE(QFileInfo(_override).size(), qint64(28));
    // Nothing left beside it from the write.
    QCOMPARE(QDir(QFileInfo(_override).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("velmo-messenger.desktop")});
    QCOMPARE(XdgAutostart(_override).is_enabled(), false);
    QCOMPARE(logged, QStringList());
}

void TestAutostart::turningOffReplacesTheFileWhole()
{
    // A reader that opened the old override keeps seeing it whole: the new text
    // arrives as a new file renamed over the old one, never by rewriting in place.
    const QByteArray old_text("[Desktop Entry]\nName=Velmo Messenger\nExec=velmo-messenger --minimized\n");
    write_bytes(_override, old_text);
    // Opened before the change and read only after it.
    QFile reader(_override);
    QVERIFY(reader.open(QIODevice::ReadOnly));

    XdgAutostart(_override).set_enabled(false);

    QCOMPARE(reader.readAll(), old_text);
    QCOMPARE(read_bytes(_override), OFF_TEXT);
}

void TestAutostart::turningOnDeletesTheOverride_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::newRow("the two lines") << OFF_TEXT << true;
    QTest::newRow("other content") << QByteArray("[Desktop Entry]\nExec=something else\n") << true;
    QTest::newRow("an empty file") << QByteArray() << true;
    // Same content column as the others, but nothing is written, so turning on must succeed when
    // there is nothing to remove.
    QTest::newRow("no override: nothing is created") << QByteArray() << false;
}

void TestAutostart::turningOnDeletesTheOverride()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    if (exists)
        write_bytes(_override, content);

    QVERIFY(XdgAutostart(_override).set_enabled(true));

    QVERIFY(!QFileInfo::exists(_override));
    // The autostart folder exists afterwards only where a row made it: turning on removes the
    // file, creates no folder and leaves existing ones in place.
    QCOMPARE(QFileInfo::exists(QFileInfo(_override).absolutePath()), exists);
    QVERIFY(QFileInfo::exists(_home->path()));
    QCOMPARE(XdgAutostart(_override).is_enabled(), true);
    QCOMPARE(logged, QStringList());
}

void TestAutostart::failedWritesChangeNothing_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("enabled_before");
    QTest::addColumn<QString>("reason"); // what the log line says, once turned on
    // With nothing at the override path, enabled_before is true in the three rows where creating
    // or opening fails before any override exists.
    QTest::newRow("turning off with a file where ~/.config should be")
            << "config file" << false << true << "could not create the folder";
    QTest::newRow("turning off with a file where ~/.config/autostart should be")
            << "autostart file" << false << true << "could not create the folder";
    QTest::newRow("turning off with a directory in the override's place")
            << "directory" << false << true << "could not open";
    QTest::newRow("turning off in a read-only autostart directory")
            << "read-only" << false << true << "could not open";
    QTest::newRow("turning off under a read-only home")
            << "read-only home" << false << true << "could not create the folder";
    // The off override is already there, so autostart reads as off before the failed removal.
    QTest::newRow("turning on in a read-only autostart directory")
            << "read-only off" << true << false << "could not remove";
    // A directory at the override path reads as on (see readRule), and removing it fails.
    QTest::newRow("turning on with a directory in the override's place")
            << "directory" << true << true << "could not remove";
}

void TestAutostart::failedWritesChangeNothing()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, enable);
    QFETCH(bool, enabled_before);
    QFETCH(QString, reason);
    // In the autostart file row this path is a file, and in the config file and read-only home
    // rows it does not exist.
    const QString autostart_dir = QFileInfo(_override).absolutePath();
    if (obstacle == QLatin1String("config file")) {
        write_bytes(_home->path() + QStringLiteral("/.config"), "not a directory\n");
    } else if (obstacle == QLatin1String("autostart file")) {
        write_bytes(autostart_dir, "not a directory\n");
    } else if (obstacle == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(_override));
    } else if (obstacle == QLatin1String("read-only")) {
        QVERIFY(QDir().mkpath(autostart_dir));
        // 0555 leaves the folder listable and searchable but not writable, so under the switched
        // ids nothing can be created or removed in it.
        QVERIFY(::chmod(QFile::encodeName(autostart_dir).constData(), 0555) == 0);
    } else if (obstacle == QLatin1String("read-only home")) {
        // With the home unwritable, making ~/.config fails, hence could not create the folder.
        QVERIFY(::chmod(QFile::encodeName(_home->path()).constData(), 0555) == 0);
    } else if (obstacle == QLatin1String("read-only off")) {
        write_bytes(_override, OFF_TEXT);
        QVERIFY(::chmod(QFile::encodeName(autostart_dir).constData(), 0555) == 0);
    }
    // Checks the obstacle alone gives the expected reading, so the final comparisons show the
    // failed call changed nothing.
    QCOMPARE(XdgAutostart(_override).is_enabled(), enabled_before);
    const QStringList before = snapshot(_home->path());

    // Starts true so that the check below shows the call itself returned false.
    bool stored = true;
    {
        AsUnprivilegedUser user;
        stored = XdgAutostart(_override).set_enabled(enable);
    }

    QVERIFY(!stored);
    QCOMPARE(snapshot(_home->path()), before);
    QCOMPARE(XdgAutostart(_override).is_enabled(), enabled_before);
    QCOMPARE(logged, QStringList());

    // Asked for, the log tells what failed, on which path, and why.
    QLoggingCategory::setFilterRules(QStringLiteral("velmo.autostart.debug=true"));
    {
        AsUnprivilegedUser user;
        stored = XdgAutostart(_override).set_enabled(enable);
    }
    QVERIFY(!stored);
    QCOMPARE(snapshot(_home->path()), before);
    // One line for the one failed call: the first attempt ran with the category off and added
    // nothing.
    QCOMPARE(logged.size(), 1);
    // The reason plus a space, so a line holding the reason alone, with no path after it, fails.
    QVERIFY2(logged.first().startsWith(reason + QLatin1Char(' ')), qPrintable(logged.first()));
    QVERIFY2(logged.first().contains(_home->path()), qPrintable(logged.first()));
    // The reason after the path, as the system or Qt gave it.
    QVERIFY2(logged.first().section(QStringLiteral(": "), -1).size() > 3, qPrintable(logged.first()));
    // Let the temporary directory go.
    QFile::setPermissions(_home->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Checked first because in some rows that path is a file or does not exist.
    if (QFileInfo(autostart_dir).isDir())
        QFile::setPermissions(autostart_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Redirects both HOME and XDG_CONFIG_HOME into the temporary home; the checks show the override
// path follows HOME and ignores XDG_CONFIG_HOME.
void TestAutostart::overrideFollowsTheHomeDirectoryOnly()
{
    const QByteArray old_home = qgetenv("HOME");
    const QByteArray old_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(_home->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(_home->path() + QStringLiteral("/xdg")));

    const QString path = AUTOSTART_LINUX_OVERRIDE();
    // No override exists yet, so the first reading must be on.
    const bool enabled_at_first = is_autostart_enabled();
    set_autostart(false);
    const QByteArray written = read_bytes(_override);
    const bool enabled_after_off = is_autostart_enabled();
    set_autostart(true);
    const bool exists_after_on = QFileInfo::exists(_override);

    // Restored before any check, since a failing QCOMPARE returns at once and would leave HOME
    // pointing at a folder that cleanup deletes.
    qputenv("HOME", old_home);
    // qgetenv gives a null array for an unset variable, so that case is unset again rather than
    // set to empty.
    old_config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", old_config);

    QCOMPARE(path, _override);
    QVERIFY(enabled_at_first);
    QCOMPARE(written, OFF_TEXT);
    QVERIFY(!enabled_after_off);
    QVERIFY(!exists_after_on);
    // The xdg folder was never made, so nothing wrote under XDG_CONFIG_HOME.
    QVERIFY(!QFileInfo::exists(_home->path() + QStringLiteral("/xdg")));
}

void TestAutostart::runKeyRead_data()
{
    QTest::addColumn<QString>("data"); // the null text: no value
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("this program's command") << autostart_command() << true << true;
    QTest::newRow("an executable elsewhere") << "\"C:\\Old\\Velmo\\velmo-messenger.exe\"" << true << true;
    // An empty value still counts as on: whether the value is there decides, not what it holds.
    QTest::newRow("empty data") << "" << true << true;
    QTest::newRow("no value") << QString() << true << false;
    QTest::newRow("a value that can't be read") << autostart_command() << false << false;
}

void TestAutostart::runKeyRead()
{
    QFETCH(QString, data);
    QFETCH(bool, readable);
    QFETCH(bool, enabled);
    // Another program's value shares the key in every row, so the reading must pick this program's
    // name out of it.
    MemoryRegistry registry;
    registry.put_string(RUN_KEY, QStringLiteral("OtherProgram"), QStringLiteral("other.exe"));
    if (!data.isNull())
        registry.put_string(RUN_KEY, RUN_NAME, data);
    // A registry whose reads fail reads as off, even with the right command stored.
    registry.unreadable = !readable;

    QCOMPARE(run_key(&registry).is_enabled(), enabled);
}

void TestAutostart::runKeyOffThenOnStoresThisProgram()
{
    MemoryRegistry registry;
    registry.put_string(RUN_KEY, QStringLiteral("OtherProgram"), QStringLiteral("other.exe"));
    registry.put_string(RUN_KEY, RUN_NAME, QStringLiteral("\"D:\\elsewhere\\velmo.exe\""));

    QVERIFY(run_key(&registry).set_enabled(false));
    QVERIFY(!run_key(&registry).is_enabled());
    QVERIFY(run_key(&registry).set_enabled(true));

    // The expected command is the running executable's absolute path in quotes, then --minimized;
    // it overwrites the stale path stored above.
    const QString running = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QVERIFY(QFileInfo(running).isAbsolute());
    QCOMPARE(registry.read_string(RUN_KEY, RUN_NAME),
             std::optional<QString>(QLatin1Char('"') + running + QStringLiteral("\" --minimized")));
    QCOMPARE(registry.read_string(RUN_KEY, QStringLiteral("OtherProgram")),
             std::optional<QString>(QStringLiteral("other.exe")));
    // Only two names remain, the other program's and this one: nothing extra is left behind.
    QCOMPARE(registry.value_names(RUN_KEY).size(), 2);
}

void TestAutostart::runKeyOffWhenTheValueIsGone()
{
    MemoryRegistry registry;
    registry.put_string(RUN_KEY, QStringLiteral("OtherProgram"), QStringLiteral("other.exe"));
    // An empty registry, so the Run key does not exist at all.
    MemoryRegistry without_run_key;

    // A value already gone counts as deleted, even where the key can't be opened.
    QVERIFY(run_key(&registry).set_enabled(false));
    QVERIFY(run_key(&without_run_key).set_enabled(false));

    QCOMPARE(registry.value_names(RUN_KEY), QStringList{QStringLiteral("OtherProgram")});
    QVERIFY(!without_run_key.has_key(RUN_KEY)); // never created
    QVERIFY(!run_key(&without_run_key).is_enabled());
    QCOMPARE(logged, QStringList());
}

void TestAutostart::runKeyFailuresChangeNothing_data()
{
    QTest::addColumn<QString>("registry"); // "read-only", "no Run key" or "none"
    QTest::addColumn<bool>("enabled_before");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QString>("reason");
    // Each row tries the direction opposite to enabled_before, so success would change the
    // reading.
    QTest::newRow("turning on under a Run key that denies writes") << "read-only" << false << true << "could not write";
    QTest::newRow("turning off under a Run key that denies writes") << "read-only" << true << false << "could not delete";
    QTest::newRow("turning on without a Run key: it is not created") << "no Run key" << false << true << "could not write";
    QTest::newRow("turning on without any registry") << "none" << false << true << "no registry";
    QTest::newRow("turning off without any registry") << "none" << false << false << "no registry";
}

void TestAutostart::runKeyFailuresChangeNothing()
{
    QFETCH(QString, registry);
    QFETCH(bool, enabled_before);
    QFETCH(bool, enable);
    QFETCH(QString, reason);
    MemoryRegistry memory;
    if (registry == QLatin1String("read-only")) {
        memory.put_string(RUN_KEY, QStringLiteral("OtherProgram"), QStringLiteral("other.exe"));
        if (enabled_before)
            memory.put_string(RUN_KEY, RUN_NAME, autostart_command());
        memory.read_only = true;
    }
    // The none row passes a null registry; memory stays empty there, so the key checks below still
    // hold.
    Registry *used = registry == QLatin1String("none") ? nullptr : &memory;
    // Taken from the in-memory registry even in the none row, where it is empty.
    const QStringList names_before = memory.value_names(RUN_KEY);
    QCOMPARE(run_key(used).is_enabled(), enabled_before);

    // Fails silently first, then again with the category on, which must add exactly one line.
    QVERIFY(!run_key(used).set_enabled(enable));
    QCOMPARE(logged, QStringList());
    QLoggingCategory::setFilterRules(QStringLiteral("velmo.autostart.debug=true"));
    QVERIFY(!run_key(used).set_enabled(enable));

    QCOMPARE(run_key(used).is_enabled(), enabled_before);
    QCOMPARE(memory.value_names(RUN_KEY), names_before);
    // The key exists only where the row put it: a failed write never creates the Run key.
    QCOMPARE(memory.has_key(RUN_KEY), registry == QLatin1String("read-only"));
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().startsWith(reason), qPrintable(logged.first()));
    // With a null registry there is no key or name to report, so only the reason prefix is
    // checked.
    if (used)
        QVERIFY2(logged.first().contains(RUN_NAME) && logged.first().contains(RUN_KEY), qPrintable(logged.first()));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
