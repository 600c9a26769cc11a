/*
 * Unit-checks the rules behind Downloads and PageZoom through their static functions. It covers
 * how a suggested download name becomes a file name, how a free path is found beside existing
 * files, and which leftovers in a download folder are removed. It also covers how zoom steps move
 * between levels and how a zoom level is read from and written to a settings file. Each rule has a
 * data table whose rows share one check. The file-system cases run in fresh QTemporaryDir folders,
 * which are deleted with their contents when each test ends.
 */
#include "shell/downloads.h"
#include "shell/pagezoom.h"

#include <QDir>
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
    void leftovers_data();
    void leftovers();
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
    // Only the last path part survives, and its leading dot goes, so the result is neither hidden
    // nor outside the folder.
    QTest::newRow("a relative path keeps its last part, shown") << "../../.bashrc" << "bashrc";
    QTest::newRow("a Windows path keeps its last part") << "C:\\Users\\x\\run.bat" << "run.bat";
    QTest::newRow("a line break becomes an underscore") << "a\nb.txt" << "a_b.txt";
    // U+202E reverses how the following text is displayed. It becomes an underscore, so the real
    // .exe ending shows.
    QTest::newRow("a right-to-left override cannot disguise the type")
            << QStringLiteral("photo\u202Egpj.exe") << "photo_gpj.exe";
    QTest::newRow("reserved characters become underscores") << "a<b>c:d\"e|f?g*h.txt" << "a_b_c_d_e_f_g_h.txt";
    QTest::newRow("trailing dots and spaces go") << "notes.txt. . " << "notes.txt";
    // A name left empty after cleanup gets the fallback name.
    QTest::newRow("nothing but dots gets a name") << ".." << "téléchargement";
    QTest::newRow("an empty name gets a name") << "" << "téléchargement";
    // The rows below show that device names match case-insensitively on the part before the first
    // dot, ignoring trailing spaces, and only as the whole first word (CONSOLE, COM and "mon CON"
    // stay).
    QTest::newRow("a Windows device name gets an underscore") << "CON" << "_CON";
    QTest::newRow("a device name in lower case gets an underscore") << "nul" << "_nul";
    QTest::newRow("a device name with an extension gets an underscore") << "CON.txt" << "_CON.txt";
    QTest::newRow("a device name with two extensions gets an underscore") << "aux.tar.gz" << "_aux.tar.gz";
    QTest::newRow("a numbered port gets an underscore") << "COM1.log" << "_COM1.log";
    QTest::newRow("a printer port gets an underscore") << "Lpt9" << "_Lpt9";
    QTest::newRow("the printer gets an underscore") << "PRN.pdf" << "_PRN.pdf";
    QTest::newRow("a device name before spaces gets an underscore") << "con .txt" << "_con .txt";
    QTest::newRow("a longer word stays") << "CONSOLE.txt" << "CONSOLE.txt";
    QTest::newRow("a port without a number stays") << "COM.txt" << "COM.txt";
    QTest::newRow("a device name after another word stays") << "mon CON.txt" << "mon CON.txt";
}

void TestPageTools::safeNames()
{
    QFETCH(QString, suggested);
    QFETCH(QString, expected);
    QCOMPARE(Downloads::safe_file_name(suggested), expected);
}

void TestPageTools::longNamesKeepTheirExtension()
{
    // 300 é characters make 600 UTF-8 bytes. The result must fit in 200 bytes yet keep .tar and
    // more than 50 characters, so the cut falls in the stem.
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
    // The first choice is the name itself. After that, a bracketed number goes before the
    // extension and counts up past the names already taken.
    QCOMPARE(Downloads::free_path(dir.path(), QStringLiteral("nom.ext")), dir.filePath(QStringLiteral("nom.ext")));
    touch(QStringLiteral("nom.ext"));
    QCOMPARE(Downloads::free_path(dir.path(), QStringLiteral("nom.ext")), dir.filePath(QStringLiteral("nom (1).ext")));
    touch(QStringLiteral("nom (1).ext"));
    QCOMPARE(Downloads::free_path(dir.path(), QStringLiteral("nom.ext")), dir.filePath(QStringLiteral("nom (2).ext")));
    // A dangling link holds its name too.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("lien"))));
    QCOMPARE(Downloads::free_path(dir.path(), QStringLiteral("lien")), dir.filePath(QStringLiteral("lien (1)")));
}

void TestPageTools::leftovers_data()
{
    // What is in the download folder under `name`: a folder for the user alone (as
    // QTemporaryDir makes them) holding a partial file, or something else.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    // Together the rows describe a removable entry: a leading dot, "velmo-", exactly six letters
    // or digits, and a real folder (not a link) open only to its owner and holding nothing but
    // plain files.
    QTest::newRow("a leftover folder with its partial file goes") << ".velmo-aB3xYz" << "partial" << true;
    QTest::newRow("an empty leftover folder goes") << ".velmo-Qw9Ert" << "empty" << true;
    QTest::newRow("a name a letter short stays") << ".velmo-abcde" << "partial" << false;
    QTest::newRow("a name a letter long stays") << ".velmo-abcdefg" << "partial" << false;
    QTest::newRow("a name without the dot stays") << "velmo-abcdef" << "partial" << false;
    QTest::newRow("a name with another character stays") << ".velmo-abc_ef" << "partial" << false;
    QTest::newRow("a name with another start stays") << "x.velmo-abcdef" << "partial" << false;
    QTest::newRow("a file with the name stays") << ".velmo-abcdef" << "file" << false;
    QTest::newRow("a folder others may read stays") << ".velmo-abcdef" << "shared" << false;
    QTest::newRow("a link to a folder stays, with what is there") << ".velmo-abcdef" << "link" << false;
    QTest::newRow("a folder holding a link stays, with what the link points to")
            << ".velmo-abcdef" << "holding a link" << false;
    QTest::newRow("a folder holding a folder stays") << ".velmo-abcdef" << "holding a folder" << false;
}

void TestPageTools::leftovers()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QTemporaryDir downloads;
    QTemporaryDir elsewhere;
    QVERIFY(downloads.isValid() && elsewhere.isValid());
    // The file that the link rows reach from the download folder. It must survive every row.
    const QString outside = elsewhere.filePath(QStringLiteral("précieux.txt"));
    const auto write = [](const QString &path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("partiel");
    };
    write(outside);
    const QString path = QDir(downloads.path()).filePath(name);
    if (kind == QLatin1String("file")) {
        write(path);
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere.path(), path));
    } else {
        QVERIFY(QDir().mkdir(path));
        // Owner-only read, write and search, as QTemporaryDir makes its folders. The shared row
        // adds read and search for others.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | (kind == QLatin1String("shared") ? QFile::ReadOther | QFile::ExeOther
                                                                                        : QFile::Permissions())));
        if (kind != QLatin1String("empty"))
            write(QDir(path).filePath(QStringLiteral("gros.bin")));
        if (kind == QLatin1String("holding a link"))
            QVERIFY(QFile::link(outside, QDir(path).filePath(QStringLiteral("lien"))));
        if (kind == QLatin1String("holding a folder"))
            QVERIFY(QDir(path).mkdir(QStringLiteral("dossier")));
    }
    // A neighbour of the user's that is never touched.
    write(QDir(downloads.path()).filePath(QStringLiteral("photo.jpg")));

    Downloads::remove_leftovers(downloads.path());
    // QFileInfo::exists follows links, so a dangling link would read as gone; isSymLink catches
    // that case.
    QCOMPARE(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink(), removed);
    QVERIFY(QFileInfo::exists(QDir(downloads.path()).filePath(QStringLiteral("photo.jpg"))));
    QVERIFY(QFileInfo::exists(outside));
    // Where the entry stays, its contents must stay too: the partial file inside a folder, or the
    // outside file seen through the link.
    if (!removed && kind != QLatin1String("file") && kind != QLatin1String("empty"))
        QVERIFY(QFileInfo::exists(QDir(path).filePath(kind == QLatin1String("link") ? QStringLiteral("précieux.txt")
                                                                                    : QStringLiteral("gros.bin"))));
}

void TestPageTools::zoomSteps_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("expected");
    // These rows show that the levels include 25, 90, 100, 110, 125 and 300 percent, with 25 the
    // lowest and 300 the highest.
    QTest::newRow("one step up from 100 %") << 100 << 1 << 110;
    QTest::newRow("two steps up from 100 %") << 100 << 2 << 125;
    QTest::newRow("one step down from 100 %") << 100 << -1 << 90;
    QTest::newRow("the top stays at 300 %") << 300 << 1 << 300;
    QTest::newRow("the bottom stays at 25 %") << 25 << -1 << 25;
    QTest::newRow("a long wheel turn stops at the top") << 100 << 50 << 300;
    // A value that is not a level, such as 105, moves to the nearest level in the step's
    // direction.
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
    // Only one of the step levels is accepted. 137 isn't one, so the default of 100 comes back.
    QTest::newRow("a level that is no step means 100 %") << QByteArray("[General]\nzoom=137\n") << 100;
    QTest::newRow("a word means 100 %") << QByteArray("[General]\nzoom=grand\n") << 100;
    QTest::newRow("a negative number means 100 %") << QByteArray("[General]\nzoom=-50\n") << 100;
    // The explicit length of 9 keeps the bytes after the embedded zero.
    QTest::newRow("binary garbage means 100 %") << QByteArray("\xff\xfe\x00\x01[[=\n", 9) << 100;
    QTest::newRow("a section never closed means 100 %") << QByteArray("[General\nzoom=150\n") << 100;
    QTest::newRow("an empty file means 100 %") << QByteArray() << 100;
}

void TestPageTools::zoomFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, expected);
    QTemporaryDir dir;
    // Writes the row's content if the file opens, and returns the path either way.
    const auto make = [&](const QString &name) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return file.fileName();
    };
    const QString read = make(QStringLiteral("read.ini"));
    QCOMPARE(PageZoom::read_level(read), expected);
    // A new level is saved over whatever was there, and read back. QSettings keeps what
    // it read of a file for the process: this one is written before it is ever read.
    const QString written = make(QStringLiteral("written.ini"));
    // written.ini starts with the row's content, garbage included, and write_level must replace
    // it.
    QVERIFY(PageZoom::write_level(written, 250));
    QCOMPARE(PageZoom::read_level(written), 250);
}

void TestPageTools::zoomFileRoundTrip()
{
    QTemporaryDir dir;
    // The "sub" folder doesn't exist yet, so the first write must succeed without it.
    const QString path = dir.filePath(QStringLiteral("sub/settings.ini"));
    QCOMPARE(PageZoom::read_level(path), 100); // no file yet
    QVERIFY(PageZoom::write_level(path, 175));
    QCOMPARE(PageZoom::read_level(path), 175);
    // 67 and 175 both read back unchanged, so both are step levels, since a value that is not a
    // level reads as 100.
    QVERIFY(PageZoom::write_level(path, 67));
    QCOMPARE(PageZoom::read_level(path), 67);
}

QTEST_MAIN(TestPageTools)
#include "tst_pagetools.moc"
