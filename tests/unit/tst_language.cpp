/*
 * Checks that install_qt_french makes Qt's own standard button texts French. initTestCase first
 * confirms the untranslated Cancel text, then installs the translations and requires qtbase_fr
 * among the catalogs loaded. The later slots read labels from freshly built dialog button boxes
 * and message boxes. The mnemonic & is removed before each comparison, since its position in a
 * translation is not part of the check.
 */
#include "foundation/language.h"

#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace velmo;

class TestLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void standardButtons_data();
    void standardButtons();
    void messageBoxButtons();
};

void TestLanguage::initTestCase()
{
    // Whatever the system's language: this test runs with LANG=C as well.
    QCOMPARE(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
             QStringLiteral("Cancel"));
    // Returns the names of the catalogs that were loaded.
    const QStringList loaded = install_qt_french(qApp);
    QVERIFY2(loaded.contains(QStringLiteral("qtbase_fr")),
             "Qt's French translations must be installed (qt6-translations-l10n, qttranslations5-l10n)");
}

void TestLanguage::standardButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("Annuler");
    QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << QStringLiteral("Oui");
    QTest::newRow("No") << int(QDialogButtonBox::No) << QStringLiteral("Non");
    QTest::newRow("Close") << int(QDialogButtonBox::Close) << QStringLiteral("Fermer");
    QTest::newRow("Save") << int(QDialogButtonBox::Save) << QStringLiteral("Enregistrer");
}

void TestLanguage::standardButtons()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    // The button travels through the data table as an int and is cast back here.
    const auto which = QDialogButtonBox::StandardButton(button);
    QDialogButtonBox box(which);
    QCOMPARE(box.button(which)->text().remove(QLatin1Char('&')), text);
}

void TestLanguage::messageBoxButtons()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Velmo Messenger"), QStringLiteral("Quitter ?"),
                    QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Oui"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Non"));
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
