/*
 * Tests the text helpers behind a mail-client integration: picking the default profile out of
 * profiles.ini and resolving its directory, decoding and escaping prefs text, reading comma lists,
 * finding the next free numbered key, spotting an existing identity, building the block of
 * user_pref lines for a new account, appending to prefs.js and vetting account fields. Each check
 * is data-driven: a _data slot fills rows and its partner fetches one row at a time and compares a
 * single helper's result. profileDir and the two append tests write real files into a fresh
 * QTemporaryDir per run, so rows never see each other's files.
 */
#include "integrations/thunderbird.h"
#include "integrations/thunderbirdprefs.h"

#include <QtTest>

using namespace velmo;

// Each private slot pair is one data table and its check; QtTest runs the check once per row added
// by the matching _data slot.
class TestThunderbirdPrefs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profileValue_data();
    void profileValue();
    void profileDir_data();
    void profileDir();
    void decodeText_data();
    void decodeText();
    void jsEscape_data();
    void jsEscape();
    void nextIndex_data();
    void nextIndex();
    void prefList_data();
    void prefList();
    void hasIdentity_data();
    void hasIdentity();
    void accountLines_data();
    void accountLines();
    void accountLineDetails_data();
    void accountLineDetails();
    void appendKeepsWhatWasThere_data();
    void appendKeepsWhatWasThere();
    void appendFailure();
    void profilesIniPath();
    void accountFieldsAllowed_data();
    void accountFieldsAllowed();
};

// A profiles.ini as Thunderbird 115 writes it: two profiles, the install section naming
// the one that is not marked Default=1.
static const char TYPICAL_INI[] =
        "[Profile1]\n"
        "Name=default\n"
        "IsRelative=1\n"
        "Path=k2j3h4g5.default\n"
        "Default=1\n"
        "\n"
        "[Install6F193CCC56814779]\n"
        "Default=a1b2c3d4.default-release\n"
        "Locked=1\n"
        "\n"
        "[Profile0]\n"
        "Name=default-release\n"
        "IsRelative=1\n"
        "Path=a1b2c3d4.default-release\n"
        "\n"
        "[General]\n"
        "StartWithLastProfile=1\n"
        "Version=2\n";

void TestThunderbirdPrefs::profileValue_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("value");
    // Rule shown here: a Default= under an [Install…] section is preferred over a [Profile…]
    // section carrying Default=1.
    QTest::newRow("the install section wins over a profile marked default")
            << TYPICAL_INI << "a1b2c3d4.default-release";
    // Blank lines, including ones holding only spaces, between the install header and Default= are
    // skipped rather than ending the search.
    QTest::newRow("blank lines, even with spaces, before Default= in the install section")
            << "[InstallABCDEF0123]\n\n   \nDefault=p.one\n[Profile0]\nPath=p.zero\n" << "p.one";
    // Default= must be the first non-blank key of the install section; here Locked=1 comes first,
    // so that section is dropped and the next install section supplies the value.
    QTest::newRow("an install section that starts with another key gives way to the next one")
            << "[Install11]\nLocked=1\nDefault=p.no\n[Install22]\nDefault=p.yes\n" << "p.yes";
    // An empty Default= counts as absent, and the lookup falls back to the profile sections.
    QTest::newRow("an install section with an empty Default= gives way to the profiles")
            << "[Install11]\nDefault=\n[Profile0]\nPath=p.zero\n" << "p.zero";
    // Keys are only recognised at the start of a line, so leading spaces hide this Default=.
    QTest::newRow("an indented Default= gives way to the profiles")
            << "[Install11]\n  Default=p.no\n[Profile0]\nPath=p.zero\n" << "p.zero";
    // The install header counts only when every character after "Install" is a hexadecimal digit:
    // 11, 22, ABCDEF0123 and 6F19 pass, XYZ does not.
    QTest::newRow("an install name that is not hexadecimal is no install section")
            << "[InstallXYZ]\nDefault=p.no\n[Profile0]\nPath=p.zero\n" << "p.zero";
    QTest::newRow("a profile section without Path= is passed over")
            << "[Profile0]\nName=broken\nIsRelative=1\n\n[Profile1]\nName=good\nPath=p.one\n" << "p.one";
    // Profile sections are taken in file order, not by their number: Profile3 comes first and
    // wins, and Default=1 on Profile0 changes nothing.
    QTest::newRow("the first profile with Path= wins whatever is marked default")
            << "[Profile3]\nPath=p.three\n[Profile0]\nPath=p.zero\nDefault=1\n" << "p.three";
    // The value is cut at its first space, so "My Profile" yields "My".
    QTest::newRow("a value ends at a space")
            << "[Install11]\nDefault=My Profile\n" << "My";
    QTest::newRow("an absolute value stays as it is")
            << "[Profile0]\nIsRelative=0\nPath=/srv/mail/profile\n" << "/srv/mail/profile";
    // No usable section gives an empty string, which is also the result for an empty file.
    QTest::newRow("no section at all") << "[General]\nVersion=2\n" << "";
    QTest::newRow("an empty file") << "" << "";
}

void TestThunderbirdPrefs::profileValue()
{
    QFETCH(QString, ini);
    QFETCH(QString, value);
    QCOMPARE(default_profile_value(ini), value);
}

void TestThunderbirdPrefs::profileDir_data()
{
    // In "ini", TMP stands for the temporary directory that holds profiles.ini.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a relative value is joined to the directory of profiles.ini")
            << QByteArray(TYPICAL_INI) << QStringList{"a1b2c3d4.default-release"}
            << "TMP/a1b2c3d4.default-release";
    QTest::newRow("Windows line ends")
            << QByteArray("[Install6F19]\r\n\r\nDefault=win.default\r\nLocked=1\r\n")
            << QStringList{"win.default"} << "TMP/win.default";
    QTest::newRow("an absolute value is used unchanged")
            << QByteArray("[Profile0]\nIsRelative=0\nPath=TMP/elsewhere/p\n")
            << QStringList{"elsewhere/p"} << "TMP/elsewhere/p";
    // The value is cut to "My", and no directory of that name exists, so the result is empty even
    // though "My Profile" was created.
    QTest::newRow("a value with a space names no directory")
            << QByteArray("[Profile0]\nPath=My Profile\n") << QStringList{"My Profile"} << "";
    // Only the Default=1 profile's directory is created, but the install section names
    // a1b2c3d4.default-release, which is missing, so no directory is returned.
    QTest::newRow("the named directory does not exist")
            << QByteArray(TYPICAL_INI) << QStringList{"k2j3h4g5.default"} << "";
    QTest::newRow("no profile named") << QByteArray("[General]\n") << QStringList{"x"} << "";
    // Undecodable bytes anywhere make the whole file unusable, even though Path=p names a
    // directory that exists.
    QTest::newRow("bytes that do not decode")
            << QByteArray("[Profile0]\nName=\xff\xfe\nPath=p\n") << QStringList{"p"} << "";
}

void TestThunderbirdPrefs::profileDir()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, dirs);
    QFETCH(QString, expected);
    // A fresh directory for each row, removed when the row ends.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // mkpath also creates nested paths such as elsewhere/p.
    for (const QString &dir : dirs)
        QVERIFY(QDir(tmp.path()).mkpath(dir));
    const QString ini_path = tmp.filePath(QStringLiteral("profiles.ini"));
    QFile file(ini_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // QByteArray::replace edits ini in place, so the absolute row's path points into this very
    // temporary directory.
    file.write(ini.replace("TMP", tmp.path().toUtf8()));
    file.close();
    // The same substitution on the expected value; an empty expectation stays empty.
    QCOMPARE(default_profile_dir(ini_path), expected.replace(QLatin1String("TMP"), tmp.path()));
}

void TestThunderbirdPrefs::decodeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    // Both CR LF and a lone CR become LF, so later parsing only has to handle one line end.
    QTest::newRow("Windows line ends become line feeds") << QByteArray("a\r\nb\r\n") << true << "a\nb\n";
    QTest::newRow("old Mac line ends become line feeds") << QByteArray("a\rb") << true << "a\nb";
    QTest::newRow("UTF-8 accents") << QByteArray("Zoé Dupré") << true << QString::fromUtf8("Zoé Dupré");
    // Invalid or truncated UTF-8 makes the decoder return false.
    QTest::newRow("bytes that are no UTF-8") << QByteArray("ok\xff\xfe") << false << "";
    QTest::newRow("a cut multi-byte character") << QByteArray("Zo\xc3") << false << "";
}

void TestThunderbirdPrefs::decodeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    QString decoded;
    QCOMPARE(decode_prefs_text(bytes, &decoded), ok);
    // The decoded text is only compared on success; nothing is asserted about it after a failure.
    if (ok)
        QCOMPARE(decoded, text);
}

void TestThunderbirdPrefs::jsEscape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    // Exactly four characters are escaped, each with a backslash: double quote, backslash, LF and
    // CR; the rows below show that tabs, single quotes and non-ASCII text pass through as they
    // are.
    QTest::newRow("a double quote") << "a\"b" << "a\\\"b";
    QTest::newRow("a backslash") << "a\\b" << "a\\\\b";
    QTest::newRow("a line feed") << "a\nb" << "a\\nb";
    QTest::newRow("a carriage return") << "a\rb" << "a\\rb";
    // Each character is escaped on its own: the two input characters backslash and quote become
    // four, backslash backslash backslash quote.
    QTest::newRow("a backslash before a quote stays two characters")
            << "\\\"" << "\\\\\\\"";
    QTest::newRow("non-ASCII passes unchanged") << QString::fromUtf8("Zoé — 日本 😀") << QString::fromUtf8("Zoé — 日本 😀");
    QTest::newRow("a tab and a single quote pass unchanged") << "a\t'b" << "a\t'b";
    QTest::newRow("empty") << "" << "";
}

void TestThunderbirdPrefs::jsEscape()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(escape_pref_string(text), escaped);
}

void TestThunderbirdPrefs::nextIndex_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("next");
    const QString two_accounts = QStringLiteral(
            "user_pref(\"mail.account.account1.server\", \"server1\");\n"
            "user_pref(\"mail.account.account2.server\", \"server2\");\n"
            "user_pref(\"mail.smtpserver.smtp1.hostname\", \"mail.example.org\");\n");
    // The result is one more than the largest N found as prefix, then N, then a dot, written in
    // decimal; with no match it is "1".
    QTest::newRow("no account at all") << "user_pref(\"browser.x\", 1);\n" << "mail.account.account" << "1";
    QTest::newRow("accounts up to 2 give 3") << two_accounts << "mail.account.account" << "3";
    // Only keys with this exact prefix count, so the single smtp1 gives "2" regardless of the two
    // accounts.
    QTest::newRow("the SMTP family counts on its own") << two_accounts << "mail.smtpserver.smtp" << "2";
    QTest::newRow("a family absent from the file starts at 1") << two_accounts << "mail.identity.id" << "1";
    // Only the maximum matters: server1 and server7 give "8", and the numbers in between stay
    // unused.
    QTest::newRow("gaps are not reused")
            << "mail.server.server1.x mail.server.server7.x" << "mail.server.server" << "8";
    // The search covers the raw text, not just keys: id12 in a comment and id30 inside a value
    // both count, giving "31".
    QTest::newRow("a match in a comment or a value counts")
            << "// mail.identity.id12.valid\nuser_pref(\"a\", \"mail.identity.id30.x\");" << "mail.identity.id" << "31";
    // "account4" lacks the dot and "5x." has a letter before its dot, so neither matches and the
    // result is "1".
    QTest::newRow("the key needs its dot after the number")
            << "mail.account.account4 mail.account.account5x." << "mail.account.account" << "1";
    // Leading zeros are read as part of the number: 009 is 9, so the next index is "10".
    QTest::newRow("leading zeros") << "mail.account.account009." << "mail.account.account" << "10";
    QTest::newRow("a carry through every digit") << "mail.account.account999." << "mail.account.account" << "1000";
    // Adding one is done on the decimal digits, so 18446744073709551615 (the largest unsigned
    // 64-bit value) becomes 18446744073709551616 rather than wrapping to 0.
    QTest::newRow("past 64 bits the count goes on instead of wrapping")
            << "mail.account.account1.\nmail.account.account18446744073709551615.\n"
            << "mail.account.account" << "18446744073709551616";
    // Comparison by value, not as text: the 24-digit number beats the 23-digit one of nines, and
    // adding one gives ...001.
    QTest::newRow("a longer number is the larger one")
            << "mail.account.account99999999999999999999999.\nmail.account.account100000000000000000000000."
            << "mail.account.account" << "100000000000000000000001";
}

void TestThunderbirdPrefs::nextIndex()
{
    QFETCH(QString, prefs);
    QFETCH(QString, prefix);
    QFETCH(QString, next);
    QCOMPARE(next_pref_index(prefs, prefix), next);
}

void TestThunderbirdPrefs::prefList_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("entries");
    // pref_list splits on commas the string value of a user_pref whose key is exactly the one
    // asked for; no such pref gives an empty list.
    QTest::newRow("no list") << "user_pref(\"x\", 1);" << "mail.smtpservers" << QStringList();
    QTest::newRow("an empty list") << "user_pref(\"mail.smtpservers\", \"\");" << "mail.smtpservers" << QStringList();
    QTest::newRow("two entries")
            << "user_pref(\"mail.accountmanager.accounts\", \"account1,account2\");"
            << "mail.accountmanager.accounts" << QStringList{"account1", "account2"};
    // Empty pieces from leading, doubled or trailing commas are dropped.
    QTest::newRow("empty pieces are dropped")
            << "user_pref(\"mail.accountmanager.accounts\", \",account1,,account2,\");"
            << "mail.accountmanager.accounts" << QStringList{"account1", "account2"};
    // Entries are not trimmed and not made unique.
    QTest::newRow("spaces and duplicates stay")
            << "user_pref(\"mail.accountmanager.accounts\", \"account1, account2,account1\");"
            << "mail.accountmanager.accounts" << QStringList{"account1", " account2", "account1"};
    // When the key appears more than once, only the last valid line is used.
    QTest::newRow("the last list in the file wins")
            << "user_pref(\"mail.smtpservers\", \"smtp1,smtp2\");\nuser_pref(\"mail.smtpservers\", \"smtp3\");\n"
            << "mail.smtpservers" << QStringList{"smtp3"};
    // Any white space, line ends included, may sit between the comma and the value.
    QTest::newRow("white space and a line end after the comma")
            << "user_pref(\"mail.smtpservers\",\n   \"smtp4\");" << "mail.smtpservers" << QStringList{"smtp4"};
    // The key must match the whole quoted key, so mail.smtpservers.old is not taken for
    // mail.smtpservers.
    QTest::newRow("another key with the same ending is not the list")
            << "user_pref(\"mail.smtpservers.old\", \"smtp9\");" << "mail.smtpservers" << QStringList();
    // Escapes inside the value are not undone: the entry keeps its backslash and quote as written.
    QTest::newRow("an escaped double quote stays inside its entry, as written")
            << "user_pref(\"mail.smtpservers\", \"smtp1,sm\\\"tp2\");" << "mail.smtpservers"
            << QStringList{"smtp1", "sm\\\"tp2"};
    // A line whose value holds an unknown escape such as \q is ignored entirely, which leaves the
    // earlier smtp1 line as the last valid one.
    QTest::newRow("a value with a broken escape is passed over, as Thunderbird passes over its line")
            << "user_pref(\"mail.smtpservers\", \"smtp1\");\nuser_pref(\"mail.smtpservers\", \"smtp2\\q\");"
            << "mail.smtpservers" << QStringList{"smtp1"};
    // A raw tab inside the quoted value also disqualifies the line, so again smtp1 is returned.
    QTest::newRow("a value holding a raw control character is passed over")
            << "user_pref(\"mail.smtpservers\", \"smtp1\");\nuser_pref(\"mail.smtpservers\", \"smtp\t2\");"
            << "mail.smtpservers" << QStringList{"smtp1"};
}

void TestThunderbirdPrefs::prefList()
{
    QFETCH(QString, prefs);
    QFETCH(QString, key);
    QFETCH(QStringList, entries);
    QCOMPARE(pref_list(prefs, key), entries);
}

void TestThunderbirdPrefs::hasIdentity_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("found");
    // Only the id3 and id4 useremail lines can match; the id1 line holds the same text under
    // fullName.
    const QString file = QStringLiteral(
            "user_pref(\"mail.identity.id1.fullName\", \"zoe@velmoos.example\");\n"
            "user_pref(\"mail.identity.id3.useremail\", \"zoe@velmoos.example\");\n"
            "user_pref(\"mail.identity.id4.useremail\",\n  \"aab@x.org\");\n");
    QTest::newRow("the same address") << file << "zoe@velmoos.example" << true;
    QTest::newRow("white space and a line end after the comma") << file << "aab@x.org" << true;
    QTest::newRow("another address") << file << "max@velmoos.example" << false;
    // The whole value must match; a prefix of the stored address is not enough.
    QTest::newRow("a shorter address that begins the same") << file << "zoe@velmoos.ex" << false;
    // Comparison is case-sensitive.
    QTest::newRow("other capitals") << file << "Zoe@velmoos.example" << false;
    // The address is matched literally: as a pattern, a+b would have matched the stored aab.
    QTest::newRow("a plus is no repetition") << file << "a+b@x.org" << false;
    QTest::newRow("a dot is no wildcard") << file << "zoe@velmoos.exampl." << false;
    QTest::newRow("only in another key") << "user_pref(\"mail.identity.id1.fullName\", \"z@x\");" << "z@x" << false;
}

void TestThunderbirdPrefs::hasIdentity()
{
    QFETCH(QString, prefs);
    QFETCH(QString, email);
    QFETCH(bool, found);
    QCOMPARE(has_identity(prefs, email), found);
}

// In the second row the free numbers follow the largest in each family: server3 gives server4,
// smtp1 gives smtp2, id1 gives id2 and account2 gives account3; the accounts list loses its
// trailing empty piece and gains account3, no defaultaccount line is added because one exists, and
// the empty name becomes the address's local part.
void TestThunderbirdPrefs::accountLines_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("lines");
    // Fixed order of the block: nine server lines, four SMTP lines, the SMTP list, four identity
    // lines, two account lines, the accounts list, and the default account only when none is
    // named; here every family starts at 1, giving 22 lines.
    QTest::newRow("a profile without mail accounts: numbers 1 and a default account")
            << "// Mozilla User Preferences\nuser_pref(\"browser.cache.disk.capacity\", 1048576);\n"
            << "zoe@velmoos.example" << "Zoé"
            << QStringList{
                   "user_pref(\"mail.server.server1.hostname\", \"mail.velmoos.example\");",
                   "user_pref(\"mail.server.server1.name\", \"zoe@velmoos.example\");",
                   "user_pref(\"mail.server.server1.port\", 993);",
                   "user_pref(\"mail.server.server1.socketType\", 3);",
                   "user_pref(\"mail.server.server1.isSecure\", true);",
                   "user_pref(\"mail.server.server1.type\", \"imap\");",
                   "user_pref(\"mail.server.server1.userName\", \"zoe@velmoos.example\");",
                   "user_pref(\"mail.server.server1.login_at_startup\", true);",
                   "user_pref(\"mail.server.server1.check_new_mail\", true);",
                   "user_pref(\"mail.smtpserver.smtp1.hostname\", \"mail.velmoos.example\");",
                   "user_pref(\"mail.smtpserver.smtp1.port\", 465);",
                   "user_pref(\"mail.smtpserver.smtp1.try_ssl\", 3);",
                   "user_pref(\"mail.smtpserver.smtp1.username\", \"zoe@velmoos.example\");",
                   "user_pref(\"mail.smtpservers\", \"smtp1\");",
                   "user_pref(\"mail.identity.id1.useremail\", \"zoe@velmoos.example\");",
                   QString::fromUtf8("user_pref(\"mail.identity.id1.fullName\", \"Zoé\");"),
                   "user_pref(\"mail.identity.id1.smtpServer\", \"smtp1\");",
                   "user_pref(\"mail.identity.id1.valid\", true);",
                   "user_pref(\"mail.account.account1.identities\", \"id1\");",
                   "user_pref(\"mail.account.account1.server\", \"server1\");",
                   "user_pref(\"mail.accountmanager.accounts\", \"account1\");",
                   "user_pref(\"mail.accountmanager.defaultaccount\", \"account1\");",
               };
    // Local Folders as account1/server1, a first mailbox as account2 with id1 and smtp1,
    // and a server3 left over from a removed account.
    QTest::newRow("a profile with accounts: each family goes on, the lists grow, no second default")
            << "user_pref(\"mail.account.account1.server\", \"server1\");\n"
               "user_pref(\"mail.account.account2.identities\", \"id1\");\n"
               "user_pref(\"mail.account.account2.server\", \"server2\");\n"
               "user_pref(\"mail.accountmanager.accounts\", \"account2,account1,\");\n"
               "user_pref(\"mail.accountmanager.defaultaccount\", \"account2\");\n"
               "user_pref(\"mail.identity.id1.useremail\", \"max@gmail.example\");\n"
               "user_pref(\"mail.server.server1.type\", \"none\");\n"
               "user_pref(\"mail.server.server2.type\", \"imap\");\n"
               "user_pref(\"mail.server.server3.type\", \"pop3\");\n"
               "user_pref(\"mail.smtpserver.smtp1.hostname\", \"smtp.gmail.example\");\n"
               "user_pref(\"mail.smtpservers\", \"smtp1\");\n"
            << "max@velmoos.example" << ""
            << QStringList{
                   "user_pref(\"mail.server.server4.hostname\", \"mail.velmoos.example\");",
                   "user_pref(\"mail.server.server4.name\", \"max@velmoos.example\");",
                   "user_pref(\"mail.server.server4.port\", 993);",
                   "user_pref(\"mail.server.server4.socketType\", 3);",
                   "user_pref(\"mail.server.server4.isSecure\", true);",
                   "user_pref(\"mail.server.server4.type\", \"imap\");",
                   "user_pref(\"mail.server.server4.userName\", \"max@velmoos.example\");",
                   "user_pref(\"mail.server.server4.login_at_startup\", true);",
                   "user_pref(\"mail.server.server4.check_new_mail\", true);",
                   "user_pref(\"mail.smtpserver.smtp2.hostname\", \"mail.velmoos.example\");",
                   "user_pref(\"mail.smtpserver.smtp2.port\", 465);",
                   "user_pref(\"mail.smtpserver.smtp2.try_ssl\", 3);",
                   "user_pref(\"mail.smtpserver.smtp2.username\", \"max@velmoos.example\");",
                   "user_pref(\"mail.smtpservers\", \"smtp1,smtp2\");",
                   "user_pref(\"mail.identity.id2.useremail\", \"max@velmoos.example\");",
                   "user_pref(\"mail.identity.id2.fullName\", \"max\");",
                   "user_pref(\"mail.identity.id2.smtpServer\", \"smtp2\");",
                   "user_pref(\"mail.identity.id2.valid\", true);",
                   "user_pref(\"mail.account.account3.identities\", \"id2\");",
                   "user_pref(\"mail.account.account3.server\", \"server4\");",
                   "user_pref(\"mail.accountmanager.accounts\", \"account2,account1,account3\");",
               };
}

void TestThunderbirdPrefs::accountLines()
{
    QFETCH(QString, prefs);
    QFETCH(QString, email);
    QFETCH(QString, name);
    QFETCH(QStringList, lines);
    // The whole block is compared line by line, so order and count both matter.
    QCOMPARE(account_pref_lines(prefs, email, name), lines);
}

void TestThunderbirdPrefs::accountLineDetails_data()
{
    // One line of the block (1-based) and what it must read; 0 asks for the line count.
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");
    // The defaultaccount key is found as plain text even in a comment, so the default line is left
    // out and the block has 21 lines instead of 22.
    QTest::newRow("the default account named only in a comment still counts as named")
            << "// mail.accountmanager.defaultaccount was removed\n" << "a@b.c" << "A" << 0 << "21";
    QTest::newRow("an empty display name becomes the local part")
            << "" << "jean.dupont@velmoos.example" << "" << 16
            << "user_pref(\"mail.identity.id1.fullName\", \"jean.dupont\");";
    // Only an empty name is replaced; spaces are kept as they are.
    QTest::newRow("a display name of spaces is kept")
            << "" << "a@b.c" << "   " << 16 << "user_pref(\"mail.identity.id1.fullName\", \"   \");";
    // The domain is everything after the first @, and each host name is "mail." followed by that
    // domain.
    QTest::newRow("a second @ belongs to the domain")
            << "" << "a@b@c.org" << "" << 1 << "user_pref(\"mail.server.server1.hostname\", \"mail.b@c.org\");";
    // With nothing after the @ the host name is just "mail.".
    QTest::newRow("an address ending in @ gives the bare host mail.")
            << "" << "a@" << "" << 10 << "user_pref(\"mail.smtpserver.smtp1.hostname\", \"mail.\");";
    QTest::newRow("a quote and a backslash in the address are escaped")
            << "" << "a\"b\\c@x.org" << "" << 15
            << "user_pref(\"mail.identity.id1.useremail\", \"a\\\"b\\\\c@x.org\");";
    // CR, LF and the quotes are all escaped, so the whole name stays one quoted value on one line
    // and adds no pref of its own.
    QTest::newRow("line breaks in the display name stay on one line")
            << "" << "a@x.org" << "Zoé\r\nuser_pref(\"evil\", 1);" << 16
            << QString::fromUtf8("user_pref(\"mail.identity.id1.fullName\", \"Zoé\\r\\nuser_pref(\\\"evil\\\", 1);\");");
    QTest::newRow("a line feed in the domain is escaped in both host names")
            << "" << "a@x\n.org" << "" << 10
            << "user_pref(\"mail.smtpserver.smtp1.hostname\", \"mail.x\\n.org\");";
    // The text holds no mail.account.accountN key, so the new account is account1; existing list
    // entries are written back untrimmed with their escapes as read, and account1 is appended.
    QTest::newRow("list entries from the file go back as they were")
            << "user_pref(\"mail.accountmanager.accounts\", \"account1, acc\\\\ount9\");" << "a@x.org" << "" << 21
            << "user_pref(\"mail.accountmanager.accounts\", \"account1, acc\\\\ount9,account1\");";
    QTest::newRow("an escaped quote in a list entry leaves the new list well-formed")
            << "user_pref(\"mail.smtpservers\", \"smtp7,sm\\\"tp2\");" << "a@x.org" << "" << 14
            << "user_pref(\"mail.smtpservers\", \"smtp7,sm\\\"tp2,smtp1\");";
}

void TestThunderbirdPrefs::accountLineDetails()
{
    QFETCH(QString, prefs);
    QFETCH(QString, email);
    QFETCH(QString, name);
    QFETCH(int, line);
    QFETCH(QString, expected);
    // QStringList::value returns an empty string past the end, so a block that is too short fails
    // the comparison instead of reading out of range.
    const QStringList lines = account_pref_lines(prefs, email, name);
    if (line == 0)
        QCOMPARE(QString::number(lines.size()), expected);
    else
        QCOMPARE(lines.value(line - 1), expected);
}

void TestThunderbirdPrefs::appendKeepsWhatWasThere_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("a file ending in a line end") << QByteArray("user_pref(\"a\", 1);\n");
    QTest::newRow("a file without a final line end") << QByteArray("user_pref(\"a\", 1);");
    QTest::newRow("Windows line ends and bytes of another encoding")
            << QByteArray("user_pref(\"a\", \"\xe9\");\r\n");
    QTest::newRow("an empty file") << QByteArray();
}

void TestThunderbirdPrefs::appendKeepsWhatWasThere()
{
    QFETCH(QByteArray, before);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("prefs.js"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(before);
    file.close();
    // The piece begins with its own line feed; the check expects it to be added exactly, with no
    // line end inserted, converted or removed, whatever the file held before.
    const QByteArray piece = QString::fromUtf8("\nuser_pref(\"mail.identity.id1.fullName\", \"Zoé\");\n").toUtf8();
    QVERIFY(append_whole(path, piece));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must be the old bytes followed by the piece, byte for byte, including the non-UTF-8
    // byte and the CR LF of the third row.
    QCOMPARE(file.readAll(), before + piece);
}

void TestThunderbirdPrefs::appendFailure()
{
    QTemporaryDir tmp;
    const QString missing = tmp.filePath(QStringLiteral("gone/prefs.js"));
    // With the parent directory missing the append fails and creates neither the file nor the
    // directory.
    QVERIFY(!append_whole(missing, "x"));
    QVERIFY(!QFileInfo::exists(missing));
}

void TestThunderbirdPrefs::profilesIniPath()
{
    // The expected path is built from QDir::homePath(), so it follows whatever home directory the
    // test runs under.
    QCOMPARE(THUNDERBIRD_PROFILES_INI(),
             QDir::homePath() + "/.var/app/org.mozilla.thunderbird/.thunderbird/profiles.ini");
}

void TestThunderbirdPrefs::accountFieldsAllowed_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");
    // Rules shown by these rows: the address must be non-empty and hold an @, surrogates must come
    // in proper high-then-low pairs, and ESC is refused while CR and LF in the name are accepted.
    QTest::newRow("an address and a name") << "zoe@velmoos.example" << QString::fromUtf8("Zoé") << true;
    QTest::newRow("an empty name") << "zoe@velmoos.example" << "" << true;
    QTest::newRow("an emoji, a surrogate pair, in the name")
            << "zoe@velmoos.example" << QString::fromUtf8("Zoé 😀") << true;
    // CR and LF are accepted because account_pref_lines writes them escaped, as the detail rows
    // check.
    QTest::newRow("line breaks in the name, written escaped") << "zoe@velmoos.example" << "Zo\r\nDupré" << true;
    QTest::newRow("an empty address") << "" << "Zoé" << false;
    QTest::newRow("an address without an @") << "zoe.velmoos.example" << "Zoé" << false;
    // A high surrogate with nothing after it is unpaired.
    QTest::newRow("a lone high surrogate at the end of the name")
            << "zoe@velmoos.example" << QString("Zo") + QChar(0xD83D) << false;
    QTest::newRow("a lone low surrogate in the address")
            << QString("zoe") + QChar(0xDE00) + "@velmoos.example" << "Zoé" << false;
    // Two low surrogates in a row still leave each one without its high half.
    QTest::newRow("two low surrogates are no pair")
            << "zoe@velmoos.example" << QString(QChar(0xDE00)) + QChar(0xDE00) << false;
    // The ESC control character at the start of a terminal colour sequence makes the name
    // unacceptable.
    QTest::newRow("an escape character in the name") << "zoe@velmoos.example" << "Zo\x1b[31m" << false;
}

void TestThunderbirdPrefs::accountFieldsAllowed()
{
    QFETCH(QString, email);
    QFETCH(QString, name);
    QFETCH(bool, allowed);
    QCOMPARE(account_fields_allowed(email, name), allowed);
}

// A main with a QCoreApplication and no GUI, enough for these text and file checks.
QTEST_GUILESS_MAIN(TestThunderbirdPrefs)
#include "tst_thunderbirdprefs.moc"
