// Names shared by head office and sites: version codes, version files, monthly archives, scripts,
// extra schemes, and which listed names may become local file names.
#include "TestSupport.h"
#include "platform/TransferNames.h"

#include <QFileInfo>
#include <QTest>

using namespace tarex;
using namespace tarex::test;
namespace N = tarex::TransferNames;

// The home member is built with the test object, before QTest runs the first slot, and lasts until
// the object goes, so all slots share one instance.
class TstTransferNames : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void versionCodes_data()
    {
        QTest::addColumn<QString>("fileVersion");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("predecessor");
        QTest::newRow("1.2.0.7") << "1.2.0.7" << "1002007" << "1002006";
        QTest::newRow("revision above 999 keeps its digits") << "3.12.9.1005" << "30121005" << "30121004";
        // The predecessor is the whole number less one, not the revision less one, so it borrows
        // through the zeros: 2000000 gives 1999999.
        QTest::newRow("minor and revision 0") << "2.0.4.0" << "2000000" << "1999999";
        // A version that is not four non-negative numbers has an empty code, and an empty code has
        // an empty predecessor.
        QTest::newRow("three parts") << "1.2.7" << "" << "";
        QTest::newRow("not a number") << "1.x.0.7" << "" << "";
        QTest::newRow("negative") << "1.-2.0.7" << "" << "";
    }
    void versionCodes()
    {
        QFETCH(QString, fileVersion);
        QFETCH(QString, code);
        QFETCH(QString, predecessor);
        QCOMPARE(N::versionCodeOf(fileVersion), code);
        QCOMPARE(N::predecessorCode(code), predecessor);
    }

    void versionFile()
    {
        QCOMPARE(N::versionFileName(QStringLiteral("1002007")), QStringLiteral("ExeVer1002007.txt"));
        QCOMPARE(N::versionFileLine(QStringLiteral("1002007")), QByteArray("File Ver : 1002007\r\n"));
    }

    void listedVersionNumbers_data()
    {
        QTest::addColumn<QString>("name");
        // The column is 64 bits wide because 3012100512 is above the 32-bit limit of 2147483647.
        QTest::addColumn<qlonglong>("number");
        QTest::addColumn<bool>("versionFile");
        QTest::newRow("version file") << "ExeVer1002006.txt" << 1002006LL << true;
        // ExeVer fills characters 1 to 6, so a cut at 16 leaves ten of the eleven digits:
        // 30121005123 is read as 3012100512. The extension matches in either case.
        QTest::newRow("long code cut at character 16") << "ExeVer30121005123.TXT" << 3012100512LL << true;
        // A text file without a code still counts as a version file; its number is 0.
        QTest::newRow("other text file") << "Readme.txt" << 0LL << true;
        QTest::newRow("no text file") << "TarexERP.zip" << 0LL << false;
        QTest::newRow("folder part") << "x/ExeVer1002006.txt" << 0LL << false;
    }
    void listedVersionNumbers()
    {
        QFETCH(QString, name);
        QFETCH(qlonglong, number);
        QFETCH(bool, versionFile);
        QCOMPARE(N::listedVersionNumber(name), number);
        QCOMPARE(N::isVersionFileName(name), versionFile);
    }

    void archivesAndScripts()
    {
        // The stem is year code, site and two-digit month: 2425, P01 and 03. The day does not
        // enter it.
        QCOMPARE(N::archiveName(N::monthlyArchiveStem(QStringLiteral("2425"), QStringLiteral("P01"), QDate(2025, 3, 9))),
                 QStringLiteral("2425P0103.zip"));
        QCOMPARE(N::masterArchive(), QStringLiteral("TRXExp.zip"));
        QCOMPARE(N::programArchive(), QStringLiteral("TarexERP.zip"));
        QCOMPARE(N::scriptFamily(QStringLiteral("DDIC")), QStringLiteral("VerP"));
        QCOMPARE(N::scriptFamily(QStringLiteral("DDIG")), QStringLiteral("VerD"));
        QCOMPARE(N::scriptFamily(QStringLiteral("HOFF")), QString());
        QCOMPARE(N::scriptStem(QStringLiteral("VerD"), 12), QStringLiteral("VerD0012"));
    }

    // Listed names are the server's word: only a name of its pattern, with no folder part, is taken.
    void listedNamesTakenLocally_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plantScript");
        QTest::addColumn<bool>("schemeOfD01");
        QTest::newRow("plant script") << "VerP0001.sql" << true << false;
        QTest::newRow("letters in any case") << "verp0002.SQL" << true << false;
        QTest::newRow("depot script") << "VerD0001.sql" << false << false;
        QTest::newRow("parent folder") << "../VerP0001.sql" << false << false;
        QTest::newRow("folder part") << "VerUpd/VerP0001.sql" << false << false;
        QTest::newRow("backslash") << "..\\VerP0001.sql" << false << false;
        // The number must have exactly four digits, the width scriptStem pads to.
        QTest::newRow("five digits") << "VerP00001.sql" << false << false;
        QTest::newRow("scheme of the site") << "D01SCH12.xml" << false << true;
        QTest::newRow("scheme of another site") << "D02SCH12.xml" << false << false;
        // This name starts with D01, so a check of the prefix alone would let it through; the rest
        // of the name has to fit as well.
        QTest::newRow("scheme in a folder") << "D01/../../x" << false << false;
        QTest::newRow("dot dot") << ".." << false << false;
    }
    void listedNamesTakenLocally()
    {
        QFETCH(QString, name);
        QFETCH(bool, plantScript);
        QFETCH(bool, schemeOfD01);
        // Every name is put to both checks, so a row also shows that a script is not taken for a
        // scheme or the reverse.
        QCOMPARE(N::isScriptName(name, QStringLiteral("VerP")), plantScript);
        QCOMPARE(N::isExtSchemeFor(name, QStringLiteral("D01")), schemeOfD01);
    }

    void transferFoldersOwnerOnly()
    {
        // Nothing here creates the folder beforehand: asking for its path must be enough for it to
        // exist.
        const QString p = N::transferFolder(N::Folder::DnExtScheme);
        QCOMPARE(QFileInfo(p).fileName(), QStringLiteral("TRXDNExtScheme"));
        QVERIFY(QFileInfo(p).isDir());
        // The mask keeps only the group and other bits, so one such bit left set fails the
        // comparison, while the owner's bits play no part.
        QCOMPARE(QFileInfo(p).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther
                                               | QFileDevice::WriteGroup | QFileDevice::ExeOther | QFileDevice::ExeGroup),
                 QFileDevice::Permissions());
    }
};

QTEST_GUILESS_MAIN(TstTransferNames)
#include "tst_transfer_names.moc"
