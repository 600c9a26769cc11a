#include "shell/downloads.h"
#include "shell/pagezoom.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmo;

// The rules behind downloads and zoom that the end-to-end tests cannot reach one by one:
// every shape of suggested name, every step of the zoom levels.
class TestPageTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void safeNames_data();
    void safeNames();
    void longNamesKeepTheirExtension();
    void freePaths();
    void zoomSteps_data();
    void zoomSteps();
    void zoomFile_data();
    void zoomFile();
    void zoomFileRoundTrip();
};

void TestPageTools::safeNames_data()
{
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a plain name stays") << "photo.jpg" << "photo.jpg";
    QTest::newRow("accents and spaces stay") << "compte rendu été.pdf" << "compte rendu été.pdf";
    QTest::newRow("a relative path keeps its last part, shown") << "../../.bashrc" << "bashrc";
    QTest::newRow("a Windows path keeps its last part") << "C:\\Users\\x\\run.bat" << "run.bat";
    QTest::newRow("a line break becomes an underscore") << "a\nb.txt" << "a_b.txt";
    QTest::newRow("a right-to-left override cannot disguise the type")
            << QStringLiteral("photo\u202Egpj.exe") << "photo_gpj.exe";
    QTest::newRow("reserved characters become underscores") << "a<b>c:d\"e|f?g*h.txt" << "a_b_c_d_e_f_g_h.txt";
    QTest::newRow("trailing dots and spaces go") << "notes.txt. . " << "notes.txt";
    QTest::newRow("nothing but dots gets a name") << ".." << "téléchargement";
    QTest::newRow("an empty name gets a name") << "" << "téléchargement";
}

void TestPageTools::safeNames()
{
    QFETCH(QString, suggested);
    QFETCH(QString, expected);
    QCOMPARE(Downloads::safe_file_name(suggested), expected);
}

void TestPageTools::longNamesKeepTheirExtension()
{
    const QString name = Downloads::safe_file_name(QString(300, QChar(0x00E9)) + QStringLiteral(".tar"));
    QVERIFY(name.endsWith(QLatin1String(".tar")));
    QVERIFY(name.toUtf8().size() <= 200);
    QVERIFY(name.size() > 50);
    // A name of emoji (surrogate pairs) is never cut inside a pair.
    const QString emoji = Downloads::safe_file_name(QString::fromUtf8("\xF0\x9F\x98\x80").repeated(100));
    QVERIFY(emoji.toUtf8().size() <= 200);
    QVERIFY(!emoji.back().isHighSurrogate());
}

void TestPageTools::freePaths()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto touch = [&](const QString &name) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    QCOMPARE(Downloads::free_path(dir.path(), QStringLiteral("nom.ext")), dir.filePath(QStringLiteral("nom.ext")));
    touch(QStringLiteral("nom.ext"));
    QCOMPARE(Downloads::free_path(dir.path(), QStringLiteral("nom.ext")), dir.filePath(QStringLiteral("nom (1).ext")));
    touch(QStringLiteral("nom (1).ext"));
    QCOMPARE(Downloads::free_path(dir.path(), QStringLiteral("nom.ext")), dir.filePath(QStringLiteral("nom (2).ext")));
    // A dangling link holds its name too.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("lien"))));
    QCOMPARE(Downloads::free_path(dir.path(), QStringLiteral("lien")), dir.filePath(QStringLiteral("lien (1)")));
}

void TestPageTools::zoomSteps_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("expected");
    QTest::newRow("one step up from 100 %") << 100 << 1 << 110;
    QTest::newRow("two steps up from 100 %") << 100 << 2 << 125;
    QTest::newRow("one step down from 100 %") << 100 << -1 << 90;
    QTest::newRow("the top stays at 300 %") << 300 << 1 << 300;
    QTest::newRow("the bottom stays at 25 %") << 25 << -1 << 25;
    QTest::newRow("a long wheel turn stops at the top") << 100 << 50 << 300;
    QTest::newRow("between two levels a step up goes to the upper one") << 105 << 1 << 110;
    QTest::newRow("between two levels a step down goes to the lower one") << 105 << -1 << 100;
}

void TestPageTools::zoomSteps()
{
    QFETCH(int, from);
    QFETCH(int, steps);
    QFETCH(int, expected);
    QCOMPARE(PageZoom::step_level(from, steps), expected);
}

void TestPageTools::zoomFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("expected");
    QTest::newRow("a level is read") << QByteArray("[General]\nzoom=150\n") << 150;
    QTest::newRow("a level that is no step means 100 %") << QByteArray("[General]\nzoom=137\n") << 100;
    QTest::newRow("a word means 100 %") << QByteArray("[General]\nzoom=grand\n") << 100;
    QTest::newRow("a negative number means 100 %") << QByteArray("[General]\nzoom=-50\n") << 100;
    QTest::newRow("binary garbage means 100 %") << QByteArray("\xff\xfe\x00\x01[[=\n", 9) << 100;
    QTest::newRow("an empty file means 100 %") << QByteArray() << 100;
}

void TestPageTools::zoomFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("settings.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(PageZoom::read_level(file.fileName()), expected);
}

void TestPageTools::zoomFileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/settings.ini"));
    QCOMPARE(PageZoom::read_level(path), 100); // no file yet
    QVERIFY(PageZoom::write_level(path, 175));
    QCOMPARE(PageZoom::read_level(path), 175);
    QVERIFY(PageZoom::write_level(path, 67));
    QCOMPARE(PageZoom::read_level(path), 67);
}

QTEST_MAIN(TestPageTools)
#include "tst_pagetools.moc"
