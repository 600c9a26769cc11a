/*
 * Table-driven test of object_path_from_gdbus: each row gives raw bytes as gdbus would print them
 * and the object path expected from them. An empty expected path means nothing should be found.
 * From two tagged paths only the first is expected. Empty output, error text, untagged strings and
 * empty paths all give an empty QString.
 */
#include "integrations/avatarsync.h"

#include <QtTest>

using namespace velmo;

class TestAvatarSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void objectPath_data();
    void objectPath();
};

void TestAvatarSync::objectPath_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("path");
    QTest::newRow("gdbus printing the user's path")
            << QByteArray("(objectpath '/org/freedesktop/Accounts/User1000',)\n")
            << "/org/freedesktop/Accounts/User1000";
    QTest::newRow("the first of two paths")
            << QByteArray("(objectpath '/a/First', objectpath '/a/Second')\n") << "/a/First";
    QTest::newRow("nothing printed") << QByteArray() << QString();
    QTest::newRow("an error text")
            << QByteArray("Error: GDBus.Error:org.freedesktop.Accounts.Error.Failed: Could not get user\n")
            << QString();
    QTest::newRow("a plain string, not an object path")
            << QByteArray("('/org/freedesktop/Accounts/User1000',)\n") << QString();
    QTest::newRow("an empty object path") << QByteArray("(objectpath '',)\n") << QString();
    // A well-formed path comes before the trailing bytes, but those bytes are not valid UTF-8, so
    // the whole output is expected to yield no path.
    QTest::newRow("output that is not UTF-8")
            << QByteArray("(objectpath '/org/freedesktop/Accounts/User1000',) \xff\xfe\n") << QString();
}

void TestAvatarSync::objectPath()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, path);
    QCOMPARE(object_path_from_gdbus(output), path);
}

QTEST_GUILESS_MAIN(TestAvatarSync)
#include "tst_avatarsync.moc"
