/*
 * Checks the Steam integration with data-driven Qt Test slots, in three groups: text parsers on
 * strings, library and name lookups over a real file tree, and detection of the running game from
 * a registry. init makes a fresh temporary root with a home directory, makes that root the current
 * directory and resets the in-memory registry to hold only the Steam key. cleanup restores the old
 * directory and deletes the tree. A disk row lists its nodes as a Layout that build writes, and
 * host() ties the row's registry and home to a SteamHost. Expected paths hold "{root}" and are
 * rooted before comparison.
 */
#include "integrations/steam.h"
#include "platform/memoryregistry.h"
#include "platform/processes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace velmo;

// A tree of files written under a temporary root. Paths are relative to the root and
// "{root}" in paths, contents and link targets stands for it. On Linux a backslash is
// an ordinary character of a file name, so a Windows path such as
// "C:\Program Files (x86)\Steam\steamapps" is one directory in the current one: that
// lets the Windows paths run through the real existence tests here.
struct Node {
    // Dir makes a directory, File writes data as contents, and Link makes a symbolic link at path
    // whose target is data.
    enum Kind { Dir, File, Link } kind;
    QString path;
    QByteArray data; // file contents or link target
};
using Layout = QList<Node>;
// Registers Layout with the meta-type system, so addColumn<Layout> and QFETCH can carry it through
// data rows.
Q_DECLARE_METATYPE(Layout)

namespace {

Node dir(const QString &path) { return {Node::Dir, path, {}}; }
Node file(const QString &path, const QByteArray &data) { return {Node::File, path, data}; }
// The target is kept as UTF-8 bytes in data; build decodes it back and substitutes the root in it.
Node link(const QString &path, const QString &target) { return {Node::Link, path, target.toUtf8()}; }

// The three Linux candidates, in the order steam_folder_candidates gives them for a home of
// {root}/home, as the Linux folderCandidates row shows.
const QString C1 = QStringLiteral("{root}/home/.steam/steam/steamapps");
const QString C2 = QStringLiteral("{root}/home/.local/share/Steam/steamapps");
const QString C3 = QStringLiteral("{root}/home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps");

// name_entry is spliced in whole, so passing an empty array gives a manifest with no name key at
// all; a non-empty entry must end in its own newline.
QByteArray manifest(const QByteArray &appid, const QByteArray &name_entry)
{
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appid + "\"\n\t\"installdir\"\t\t\"Game\"\n"
            + name_entry + "\t\"StateFlags\"\t\t\"4\"\n}\n";
}

// Writes each path verbatim into a block keyed "0", "1"…, so callers double backslashes as Steam
// stores them. The label and apps entries in every block make sure the parser skips keys other
// than path.
QByteArray library_folders(const QList<QByteArray> &paths)
{
    QByteArray text = "\"libraryfolders\"\n{\n";
    for (int i = 0; i < paths.size(); ++i)
        text += "\t\"" + QByteArray::number(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + paths[i]
                + "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"730\"\t\t\"1234\"\n\t\t}\n\t}\n";
    return text + "}\n";
}

} // namespace

class TestSteam : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void libraryPathsInVdf_data();
    void libraryPathsInVdf();
    void gameNameInManifest_data();
    void gameNameInManifest();
    void appidInArguments_data();
    void appidInArguments();
    void joinPath_data();
    void joinPath();
    void undecodableBytesDropped();
    void folderCandidates_data();
    void folderCandidates();
    void libraryFolders_data();
    void libraryFolders();
    void gameNames_data();
    void gameNames();
    void runningAppidFromRegistry_data();
    void runningAppidFromRegistry();
    void currentHost();

private:
    QString root() const { return _root->path(); }
    // Replaces every "{root}" in the text, not just the first.
    QString rooted(QString text) const { return text.replace(QLatin1String("{root}"), root()); }
    QStringList rooted(const QStringList &list) const;
    void build(const Layout &layout);
    SteamHost host(bool is_windows) const;

    // Held by pointer so each init makes a new directory and cleanup deletes it through reset.
    std::unique_ptr<QTemporaryDir> _root;
    QString _previous_dir;
    // Shared by host() for every row; rows add values to it, and init clears it again.
    MemoryRegistry _registry;
};

void TestSteam::init()
{
    _root = std::make_unique<QTemporaryDir>();
    QVERIFY(_root->isValid());
    // host() uses this directory as home, so it must exist before any row builds under it.
    QVERIFY(QDir().mkpath(root() + QStringLiteral("/home")));
    // Relative Windows paths (the fixed install places, D:\...) resolve here.
    _previous_dir = QDir::currentPath();
    // On Linux a Windows path such as "D:\SteamLibrary" has no leading slash, so both build and
    // the code under test resolve it against this directory, keeping it inside the temporary tree.
    QVERIFY(QDir::setCurrent(root()));
    // Assigning a new registry drops values that an earlier row wrote.
    _registry = MemoryRegistry();
    // The key exists in every row; rows only add values to it, so a missing value and a missing
    // key stay separate cases.
    _registry.add_key(QString::fromLatin1(STEAM_REG_KEY));
}

void TestSteam::cleanup()
{
    // Restored before reset, so later tests do not run in the directory being deleted.
    QDir::setCurrent(_previous_dir);
    _root.reset();
}

QStringList TestSteam::rooted(const QStringList &list) const
{
    QStringList result;
    for (const QString &item : list)
        result << rooted(item);
    return result;
}

void TestSteam::build(const Layout &layout)
{
    for (const Node &node : layout) {
        const QString path = rooted(node.path);
        // Rooted paths are absolute; the others are Windows-style names and are placed under the
        // root, where the current directory also resolves them.
        const QString absolute = path.startsWith(QLatin1Char('/')) ? path : root() + QLatin1Char('/') + path;
        // Parents are made first, so a file or link may come before the directory that holds it in
        // a Layout.
        QVERIFY(QDir().mkpath(QFileInfo(absolute).path()));
        if (node.kind == Node::Dir) {
            QVERIFY(QDir().mkpath(absolute));
        } else if (node.kind == Node::Link) {
            // The target is rooted too; QFile::link takes the target first and the new link's name
            // second.
            QVERIFY(QFile::link(rooted(QString::fromUtf8(node.data)), absolute));
        } else {
            QFile out(absolute);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Contents are rooted as well, so a libraryfolders.vdf can name libraries inside the
            // temporary tree.
            out.write(rooted(QString::fromUtf8(node.data)).toUtf8());
        }
    }
}

SteamHost TestSteam::host(bool is_windows) const
{
    SteamHost host;
    host.is_windows = is_windows;
    host.registry = &_registry;
    // The real process table of the running system, not a fake one.
    host.processes = system_process_table();
    host.home = root() + QStringLiteral("/home");
    return host;
}

// --- Text in, values out -------------------------------------------------------------

void TestSteam::libraryPathsInVdf_data()
{
    // The rows trace the rules: only the exact lowercase quoted key "path", at least one blank or
    // newline before the value, backslash pairs halved from the left, so "a\\\b" gives "a\\b", and
    // empty values or values holding a NUL skipped while later entries are still read.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("a Windows path stored with doubled backslashes")
            << R"("path"		"D:\\SteamLibrary")" << QStringList{R"(D:\SteamLibrary)"};
    QTest::newRow("four backslashes become two")
            << R"("path"	"\\\\server\\share")" << QStringList{R"(\\server\share)"};
    QTest::newRow("pairs halved from the left, a lone one stays")
            << R"("path"	"a\\\b")" << QStringList{R"(a\\b)"};
    QTest::newRow("a Linux path unchanged")
            << R"("path"	"/home/ana/Games/SteamLibrary")" << QStringList{"/home/ana/Games/SteamLibrary"};
    QTest::newRow("every library in the order of the file")
            << QString::fromUtf8(library_folders({"C:\\\\Program Files (x86)\\\\Steam", "E:\\\\Jeux"}))
            << QStringList{R"(C:\Program Files (x86)\Steam)", R"(E:\Jeux)"};
    QTest::newRow("key and value on separate lines") << "\"path\"\n\t\"/games\"" << QStringList{"/games"};
    QTest::newRow("no blank between key and value") << R"("path""/games")" << QStringList();
    QTest::newRow("an empty value") << R"("path"		"")" << QStringList();
    QTest::newRow("the key in other letter case") << R"("Path"		"/games")" << QStringList();
    QTest::newRow("a longer key ending in path") << R"("contentpath"	"/games")" << QStringList();
    // The old format keys libraries by number with a bare path, so no path key matches and nothing
    // is found.
    QTest::newRow("the old format without path keys") << "\"LibraryFolders\"\n{\n\t\"1\"\t\t\"D:\\\\Steam\"\n}" << QStringList();
    QTest::newRow("a value holding a NUL is no library")
            << QString("\"path\"\t\"/ga") + QChar(0) + "mes\"\n\"path\"\t\"/mnt/Jeux\"" << QStringList{"/mnt/Jeux"};
    QTest::newRow("empty text") << "" << QStringList();
}

void TestSteam::libraryPathsInVdf()
{
    QFETCH(QString, text);
    QFETCH(QStringList, paths);
    QCOMPARE(library_paths_in_vdf(text), paths);
}

void TestSteam::gameNameInManifest_data()
{
    // The first quoted "name" key anywhere counts, even inside a nested block; its value is taken
    // raw up to the next double quote, with no escape decoding.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name"); // empty: none
    QTest::newRow("a manifest as Steam writes it")
            << QString::fromUtf8(manifest("730", "\t\"name\"\t\t\"Counter-Strike 2\"\n")) << "Counter-Strike 2";
    QTest::newRow("the first name in the text")
            << "\"name\" \"Portal 2\"\n\"UserConfig\" { \"name\" \"Other\" }" << "Portal 2";
    QTest::newRow("escape sequences kept as written") << R"("name"	"Half-Life\\2: \u00e9")" << R"(Half-Life\\2: \u00e9)";
    // The backslash does not escape the quote, so the value stops at the quote before Hi and keeps
    // the backslash.
    QTest::newRow("value ends at the first double quote") << R"("name"	"Say \"Hi\"")" << R"(Say \)";
    QTest::newRow("a manifest without a name")
            << QString::fromUtf8(manifest("730", "")) << "";
    QTest::newRow("an empty name") << R"("name"		"")" << "";
    QTest::newRow("the key in capitals") << R"("NAME"	"Dota 2")" << "";
    QTest::newRow("a name holding a NUL is passed over")
            << QString("\"name\"\t\"Dota") + QChar(0) + "2\"\n\"name\"\t\"Dota 2\"" << "Dota 2";
}

void TestSteam::gameNameInManifest()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    // value_or maps no result to an empty string, so an empty expected name also passes when a
    // result holding an empty string is returned; these rows do not tell the two apart.
    QCOMPARE(game_name_in_manifest(text).value_or(QString()), name);
}

void TestSteam::appidInArguments_data()
{
    // The first case-sensitive "AppId=" inside any argument counts, and the ASCII digits after it
    // are kept as text, so "730x" gives 730 and "0440" keeps its zeros.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("appid"); // empty: none
    QTest::newRow("Steam's launcher arguments")
            << QStringList{"/home/ana/.steam/ubuntu12_32/reaper", "SteamLaunch", "AppId=440", "--", "/games/hl2.sh"}
            << "440";
    QTest::newRow("inside a longer argument") << QStringList{"--AppId=730x"} << "730";
    QTest::newRow("the first of two") << QStringList{"AppId=440", "AppId=570"} << "440";
    QTest::newRow("leading zeros kept") << QStringList{"AppId=0440"} << "0440";
    QTest::newRow("other letter case") << QStringList{"SteamLaunch", "appid=440"} << "";
    QTest::newRow("capitals") << QStringList{"APPID=440"} << "";
    QTest::newRow("no digits") << QStringList{"AppId=", "--"} << "";
    // Digits must follow in the same argument; the search does not carry over to the next one.
    QTest::newRow("digits only in the next argument") << QStringList{"AppId=", "440"} << "";
    QTest::newRow("digits other than ASCII") << QStringList{QString::fromUtf8("AppId=\u0664\u0664\u0660")} << "";
    QTest::newRow("no arguments") << QStringList() << "";
}

void TestSteam::appidInArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, appid);
    QCOMPARE(appid_in_arguments(arguments).value_or(QString()), appid);
}

void TestSteam::joinPath_data()
{
    // On Windows a backslash is added unless the parent already ends in a slash or backslash; on
    // Linux a slash is added unless it ends in a slash, and a trailing backslash counts as an
    // ordinary character.
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("is_windows");
    QTest::addColumn<QString>("joined");
    QTest::newRow("Windows: a backslash between") << R"(C:\Steam)" << true << R"(C:\Steam\steamapps)";
    QTest::newRow("Windows: parent ending in a backslash") << R"(D:\)" << true << R"(D:\steamapps)";
    QTest::newRow("Windows: parent ending in a slash") << "c:/steam/" << true << "c:/steam/steamapps";
    QTest::newRow("Windows: slashes inside kept") << "c:/program files (x86)/steam" << true
                                                  << R"(c:/program files (x86)/steam\steamapps)";
    QTest::newRow("Linux: a slash between") << "/home/ana" << false << "/home/ana/steamapps";
    QTest::newRow("Linux: the root") << "/" << false << "/steamapps";
    QTest::newRow("Linux: a backslash is no separator") << R"(/mnt/games\)" << false << R"(/mnt/games\/steamapps)";
}

void TestSteam::joinPath()
{
    QFETCH(QString, parent);
    QFETCH(bool, is_windows);
    QFETCH(QString, joined);
    QCOMPARE(join_steam_path(parent, QStringLiteral("steamapps"), is_windows), joined);
}

void TestSteam::undecodableBytesDropped()
{
    // The lone 0xff byte and the trailing 0xc3, which starts a sequence that never finishes, are
    // both dropped, and the text around them is kept.
    QCOMPARE(decode_dropping_invalid("\"name\"\t\"Half\xff-Life\xc3\""), QStringLiteral("\"name\"\t\"Half-Life\""));
    // A complete two-byte sequence decodes as usual.
    QCOMPARE(decode_dropping_invalid("Caf\xc3\xa9"), QString::fromUtf8("Café"));
}

// --- Library folders and names on a disk ----------------------------------------------

void TestSteam::folderCandidates_data()
{
    // On Linux the three places under home come back and the registry is never read. On Windows a
    // string SteamPath joined with steamapps comes first, then the two fixed Program Files places;
    // a SteamPath stored as a number is ignored.
    QTest::addColumn<bool>("is_windows");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QVariant>("steam_path"); // a QString or a number; invalid: no value
    QTest::addColumn<QStringList>("candidates");
    const QStringList fixed{R"(C:\Program Files (x86)\Steam\steamapps)", R"(C:\Program Files\Steam\steamapps)"};
    QTest::newRow("Linux: three places under the home directory") << false << "/home/ana" << QVariant()
            << QStringList{"/home/ana/.steam/steam/steamapps", "/home/ana/.local/share/Steam/steamapps",
                           "/home/ana/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps"};
    QTest::newRow("Linux: no registry read even where one is") << false << "/" << QVariant(QStringLiteral("D:\\Steam"))
            << QStringList{"/.steam/steam/steamapps", "/.local/share/Steam/steamapps",
                           "/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps"};
    QTest::newRow("Windows: SteamPath first, as Steam stores it")
            << true << "" << QVariant(QStringLiteral("c:/program files (x86)/steam"))
            << QStringList{R"(c:/program files (x86)/steam\steamapps)"} + fixed;
    QTest::newRow("Windows: SteamPath ending in a backslash") << true << "" << QVariant(QStringLiteral("D:\\Steam\\"))
            << QStringList{R"(D:\Steam\steamapps)"} + fixed;
    QTest::newRow("Windows: SteamPath that is a number") << true << "" << QVariant(7u) << fixed;
    QTest::newRow("Windows: no SteamPath") << true << "" << QVariant() << fixed;
}

void TestSteam::folderCandidates()
{
    QFETCH(bool, is_windows);
    QFETCH(QString, home);
    QFETCH(QVariant, steam_path);
    QFETCH(QStringList, candidates);
    const QString key = QString::fromLatin1(STEAM_REG_KEY);
    // A QString goes in as a string value and any other valid variant as a DWORD; an invalid one
    // writes nothing.
    if (steam_path.userType() == QMetaType::QString)
        _registry.put_string(key, QStringLiteral("SteamPath"), steam_path.toString());
    else if (steam_path.isValid())
        _registry.put_dword(key, QStringLiteral("SteamPath"), steam_path.toUInt());
    SteamHost steam = host(is_windows);
    // Overridden after host() so the Linux rows can expect exact paths that do not depend on the
    // temporary root.
    steam.home = home;
    QCOMPARE(steam_folder_candidates(steam), candidates);

    steam.registry = nullptr; // no registry at all: the fixed places alone on Windows
    // Without a registry, Windows still gives both fixed places and Linux its three home places.
    QCOMPARE(steam_folder_candidates(steam).size(), is_windows ? 2 : 3);
}

void TestSteam::libraryFolders_data()
{
    // Expected: existing candidate directories in candidate order, then the steamapps of each
    // existing library named in a found candidate's libraryfolders.vdf, in file order, with no
    // repeats.
    QTest::addColumn<bool>("is_windows");
    QTest::addColumn<QString>("steam_path"); // empty: no value
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QStringList>("folders");

    QTest::newRow("no Steam at all") << false << "" << Layout{} << QStringList();
    QTest::newRow("the three places in their order, whatever the order made")
            << false << "" << Layout{dir(C3), dir(C1), dir(C2)} << QStringList{C1, C2, C3};
    QTest::newRow("only the Flatpak") << false << "" << Layout{dir(C3)} << QStringList{C3};
    QTest::newRow("a file where a library should be") << false << "" << Layout{file(C1, "x")} << QStringList();
    // Traced: C1's file names C2's parent, already listed, then Games\Lib, Missing, which does not
    // exist and is dropped, and Second. C2's file adds Fourth and repeats Second, which is
    // dropped. Second's own file is never read, so Third stays out.
    QTest::newRow("libraries named by libraryfolders.vdf")
            << false << ""
            << Layout{dir(C1), dir(C2), dir(C3),
                      // One directory whose name holds a backslash, stored doubled.
                      dir(R"({root}/Games\Lib/steamapps)"),
                      dir("{root}/Second/steamapps"), dir("{root}/Third/steamapps"), dir("{root}/Fourth/steamapps"),
                      file(C1 + "/libraryfolders.vdf",
                           library_folders({"{root}/home/.local/share/Steam", R"({root}/Games\\Lib)",
                                            "{root}/Missing", "{root}/Second"})),
                      // Found only through C1's file: not searched in turn.
                      file("{root}/Second/steamapps/libraryfolders.vdf", library_folders({"{root}/Third"})),
                      file(C2 + "/libraryfolders.vdf", library_folders({"{root}/Fourth", "{root}/Second"}))}
            << QStringList{C1, C2, C3, R"({root}/Games\Lib/steamapps)", "{root}/Second/steamapps",
                           "{root}/Fourth/steamapps"};
    // The link makes C1 a second name for C2's directory. Paths are compared as text, so both are
    // listed, while Fourth, named by the same file reached twice, appears once.
    QTest::newRow("Steam's own link and its target are two entries")
            << false << ""
            << Layout{dir(C2), link("{root}/home/.steam/steam", "{root}/home/.local/share/Steam"),
                      dir("{root}/Fourth/steamapps"),
                      file(C2 + "/libraryfolders.vdf", library_folders({"{root}/Fourth"}))}
            << QStringList{C1, C2, "{root}/Fourth/steamapps"};
    // A directory where the file should be is read as no file, so Fourth is never found.
    QTest::newRow("a libraryfolders.vdf that is a directory")
            << false << ""
            << Layout{dir(C1), dir(C1 + "/libraryfolders.vdf"), dir("{root}/Fourth/steamapps")} << QStringList{C1};
    // SteamPath joined with a backslash names one directory, "Steam\steamapps", under the root.
    // The Program Files (x86) library in the file is already present as a fixed place and is not
    // repeated. E:\Missing does not exist and is dropped.
    QTest::newRow("Windows: SteamPath, the fixed places, then the libraries named")
            << true << "{root}/Steam"
            << Layout{dir(R"(Steam\steamapps)"), dir(R"(C:\Program Files (x86)\Steam\steamapps)"),
                      dir(R"(D:\SteamLibrary\steamapps)"),
                      file(R"(Steam\steamapps\libraryfolders.vdf)",
                           library_folders({R"(D:\\SteamLibrary)", R"(E:\\Missing)",
                                            R"(C:\\Program Files (x86)\\Steam)"}))}
            << QStringList{R"({root}/Steam\steamapps)", R"(C:\Program Files (x86)\Steam\steamapps)",
                           R"(D:\SteamLibrary\steamapps)"};
    // The fixed places follow the candidate order, (x86) first, whatever order the Layout made
    // them in.
    QTest::newRow("Windows: no SteamPath, the fixed places in their order")
            << true << ""
            << Layout{dir(R"(C:\Program Files\Steam\steamapps)"), dir(R"(C:\Program Files (x86)\Steam\steamapps)")}
            << QStringList{R"(C:\Program Files (x86)\Steam\steamapps)", R"(C:\Program Files\Steam\steamapps)"};
}

void TestSteam::libraryFolders()
{
    QFETCH(bool, is_windows);
    QFETCH(QString, steam_path);
    QFETCH(Layout, layout);
    QFETCH(QStringList, folders);
    build(layout);
    // An empty cell means no SteamPath value is written.
    if (!steam_path.isEmpty())
        _registry.put_string(QString::fromLatin1(STEAM_REG_KEY), QStringLiteral("SteamPath"), rooted(steam_path));
    // The SteamPath value is written after build and before host() is called.
    QCOMPARE(find_steam_library_folders(host(is_windows)), rooted(folders));
}

void TestSteam::gameNames_data()
{
    // A library's appmanifest_<appid>.acf gives the name if it holds a non-empty one. Libraries
    // are searched in folder order and the first name found wins; with none, the answer falls back
    // to "Jeu Steam " plus the appid.
    QTest::addColumn<bool>("is_windows");
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QString>("name");
    const QByteArray cs2 = manifest("730", "\t\"name\"\t\t\"Counter-Strike 2\"\n");
    const QByteArray nameless = manifest("730", "");

    QTest::newRow("no Steam at all") << false << Layout{} << "Jeu Steam 730";
    QTest::newRow("manifest in the second library")
            << false << Layout{dir(C1), dir(C2), file(C2 + "/appmanifest_730.acf", cs2)} << "Counter-Strike 2";
    QTest::newRow("a manifest without a name sends the search on")
            << false << Layout{dir(C1), dir(C3), file(C1 + "/appmanifest_730.acf", nameless),
                               file(C3 + "/appmanifest_730.acf", cs2)}
            << "Counter-Strike 2";
    QTest::newRow("manifests without a name anywhere")
            << false << Layout{dir(C1), file(C1 + "/appmanifest_730.acf", nameless)} << "Jeu Steam 730";
    QTest::newRow("another game's manifest only")
            << false << Layout{dir(C1), file(C1 + "/appmanifest_440.acf", cs2)} << "Jeu Steam 730";
    // A directory with the manifest's name is passed over like a missing file.
    QTest::newRow("a manifest that is a directory")
            << false << Layout{dir(C1 + "/appmanifest_730.acf")} << "Jeu Steam 730";
    QTest::newRow("manifest in a library named by libraryfolders.vdf")
            << false << Layout{dir(C2), dir("{root}/Games/steamapps"),
                               file(C2 + "/libraryfolders.vdf", library_folders({"{root}/Games"})),
                               file("{root}/Games/steamapps/appmanifest_730.acf", cs2)}
            << "Counter-Strike 2";
    // The file bytes go through the same lossy decoding as decode_dropping_invalid before the name
    // is parsed.
    QTest::newRow("undecodable bytes dropped from the name")
            << false << Layout{dir(C1), file(C1 + "/appmanifest_730.acf", "\"name\"\t\"Counter\xff-Strike 2\"")}
            << "Counter-Strike 2";
    QTest::newRow("Windows: manifest in a library on another drive")
            << true << Layout{dir(R"(C:\Program Files (x86)\Steam\steamapps)"), dir(R"(D:\SteamLibrary\steamapps)"),
                              file(R"(C:\Program Files (x86)\Steam\steamapps\libraryfolders.vdf)",
                                   library_folders({R"(D:\\SteamLibrary)"})),
                              file(R"(D:\SteamLibrary\steamapps\appmanifest_730.acf)", cs2)}
            << "Counter-Strike 2";
}

void TestSteam::gameNames()
{
    QFETCH(bool, is_windows);
    QFETCH(Layout, layout);
    QFETCH(QString, name);
    build(layout);
    // Every row asks for appid 730, so manifests for other appids must be ignored.
    QCOMPARE(game_name_from_appid(QStringLiteral("730"), host(is_windows)), name);
}

// --- The running game ------------------------------------------------------------------

void TestSteam::runningAppidFromRegistry_data()
{
    // Only a nonzero DWORD RunningAppID under the Steam key gives an appid, as decimal text. Zero,
    // no value, no key or a string value gives none.
    QTest::addColumn<QVariant>("running"); // a number or a QString; invalid: no value
    QTest::addColumn<bool>("key");
    QTest::addColumn<QString>("appid");    // empty: none
    QTest::newRow("a game runs") << QVariant(440u) << true << "440";
    QTest::newRow("a large AppID") << QVariant(2357570u) << true << "2357570";
    QTest::newRow("0 while no game runs") << QVariant(0u) << true << "";
    QTest::newRow("no RunningAppID value") << QVariant() << true << "";
    QTest::newRow("no Steam key") << QVariant() << false << "";
    QTest::newRow("RunningAppID stored as text") << QVariant(QStringLiteral("440")) << true << "";
}

void TestSteam::runningAppidFromRegistry()
{
    QFETCH(QVariant, running);
    QFETCH(bool, key);
    QFETCH(QString, appid);
    MemoryRegistry registry;
    // With key false the value goes into another key, so the Steam key is absent from this
    // registry.
    const QString steam_key = key ? QString::fromLatin1(STEAM_REG_KEY) : QStringLiteral("Software\\Other");
    registry.add_key(steam_key);
    if (running.userType() == QMetaType::QString)
        registry.put_string(steam_key, QStringLiteral("RunningAppID"), running.toString());
    else if (running.isValid())
        registry.put_dword(steam_key, QStringLiteral("RunningAppID"), running.toUInt());
    SteamHost steam = host(true);
    // A local registry replaces the shared one, so this row's values do not mix with the key init
    // created.
    steam.registry = &registry;
    QCOMPARE(detect_running_steam_appid(steam).value_or(QString()), appid);

    steam.registry = nullptr;
    // Without a registry there is no running appid, whatever the row holds.
    QVERIFY(!detect_running_steam_appid(steam));
}

void TestSteam::currentHost()
{
    // These values hold only for a run on Linux: no Windows flag, no registry until one is set, a
    // process table present and the user's real home directory.
    QCOMPARE(SteamHost::current().is_windows, false);
    QCOMPARE(SteamHost::current().registry, nullptr);
    QVERIFY(SteamHost::current().processes);
    QCOMPARE(SteamHost::current().home, QDir::homePath());

    // current() picks up whatever registry was set last, so it is cleared again before the slot
    // returns.
    set_system_registry(&_registry);
    QCOMPARE(SteamHost::current().registry, &_registry);
    set_system_registry(nullptr);
    QCOMPARE(SteamHost::current().registry, nullptr);
}

// Runs the tests with a non-GUI application object, which these tests need since they use no
// widgets.
QTEST_GUILESS_MAIN(TestSteam)
#include "tst_steam.moc"
