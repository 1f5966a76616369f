// Persisted rowset files: a file in the rowset form written by another tool is read, fields found
// by name in any letter case; written rowsets read back value for value; anything else is refused
// with a message naming the file (and the row and field of a bad value).
#include "platform/DbError.h"
#include "platform/RowsetXml.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <new>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

using namespace tarex;
using RowsetXml::Column;
using RowsetXml::Rowset;
using RowsetXml::Type;

namespace {
// As the rowset persistence of the head office writes it: tabs, single-quoted attributes, entity
// escapes, a renamed column (rs:name), missing attributes for missing values, an rs:insert block.
const char* const kHandWritten = 
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
    "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
    "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
    "\txmlns:z='#RowsetSchema'>\n"
    "<s:Schema id='RowsetSchema'>\n"
    "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\n"
    "\t\t<s:AttributeType name='Consignee' rs:number='1' rs:nullable='true' rs:write='true'>\n"
    "\t\t\t<s:datatype dt:type='string' dt:maxLength='3'/>\n"
    "\t\t</s:AttributeType>\n"
    "\t\t<s:AttributeType name='NAME' rs:number='2' rs:nullable='true' rs:write='true'>\n"
    "\t\t\t<s:datatype dt:type='string' dt:maxLength='50'/>\n"
    "\t\t</s:AttributeType>\n"
    "\t\t<s:AttributeType name='c2' rs:name='Phone O' rs:number='3' rs:nullable='true'>\n"
    "\t\t\t<s:datatype dt:type='string' dt:maxLength='20'/>\n"
    "\t\t</s:AttributeType>\n"
    "\t\t<s:AttributeType name='CR_Limit' rs:number='4' rs:nullable='true'>\n"
    "\t\t\t<s:datatype dt:type='number' rs:dbtype='numeric' dt:maxLength='19' rs:scale='2' rs:precision='18' rs:fixedlength='true'/>\n"
    "\t\t</s:AttributeType>\n"
    "\t\t<s:AttributeType name='VrNo' rs:number='5'>\n"
    "\t\t\t<s:datatype dt:type='int' dt:maxLength='4' rs:precision='10' rs:fixedlength='true' rs:maybenull='false'/>\n"
    "\t\t</s:AttributeType>\n"
    "\t\t<s:AttributeType name='DAct' rs:number='6' rs:nullable='true'>\n"
    "\t\t\t<s:datatype dt:type='boolean' dt:maxLength='2' rs:fixedlength='true'/>\n"
    "\t\t</s:AttributeType>\n"
    "\t\t<s:AttributeType name='StDate' rs:number='7' rs:nullable='true'>\n"
    "\t\t\t<s:datatype dt:type='dateTime' rs:dbtype='timestamp' dt:maxLength='16' rs:scale='3' rs:precision='23' rs:fixedlength='true'/>\n"
    "\t\t</s:AttributeType>\n"
    "\t\t<s:extends type='rs:rowbase'/>\n"
    "\t</s:ElementType>\n"
    "</s:Schema>\n"
    "<rs:data>\n"
    "\t<z:row Consignee='D01' NAME='Shah &#x26; Sons&apos; Store' c2='0261 &lt;2&gt;' CR_Limit='125000.5' VrNo='7'\n"
    "\t\t DAct='False' StDate='2005-04-01T00:00:00'/>\n"
    "\t<z:row Consignee='D02' NAME='' VrNo='8' DAct='True'/>\n"
    "\t<rs:insert>\n"
    "\t\t<z:row Consignee='D03' NAME=\"O'Neil\" CR_Limit='-3' VrNo='9' StDate='2024-02-29T13:45:10.250'/>\n"
    "\t</rs:insert>\n"
    "</rs:data>\n"
    "</xml>\n";

QByteArray withRow(const QString& row)
{
    QByteArray x(kHandWritten);
    const int at = x.indexOf("\t<rs:insert>");
    return x.left(at) + row.toUtf8() + "\n" + x.mid(at);
}
} // namespace

// The head of a rowset file up to its rows, with the columns C0 and C1.
const char* const kRowsHead =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
    " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n"
    "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>\n"
    "<s:AttributeType name='C0'><s:datatype dt:type='string'/></s:AttributeType>\n"
    "<s:AttributeType name='C1'><s:datatype dt:type='string'/></s:AttributeType>\n"
    "</s:ElementType></s:Schema>\n<rs:data>\n<z:row C0='1'/>\n";

// Writes a file of one of the shapes that pass the counted bounds of rows and memory but not those of
// the markup, streamed in blocks: `shape` names it.
bool writeShape(const QString& path, const QString& shape)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const qint64 past = RowsetXml::kMaxTokenBytes + (64 << 10); // a token just past its bound
    const auto repeat = [&](const QByteArray& piece, qint64 times) {
        const qint64 perBlock = qMax<qint64>(1, (256 << 10) / piece.size());
        const QByteArray block = piece.repeated(perBlock);
        for (; times >= perBlock; times -= perBlock)
            f.write(block);
        f.write(piece.repeated(times));
    };
    if (shape == u"unclosed elements") {
        f.write(QByteArray(kRowsHead).left(QByteArray(kRowsHead).indexOf("<s:ElementType")));
        repeat("<a>", 5000000);
        return true;
    }
    if (shape == u"document type") {
        f.write("<!DOCTYPE xml [<!ENTITY a '" + QByteArray(1000, 'x') + "'>]>\n");
        f.write(QByteArray(kRowsHead).replace("<z:row C0='1'/>", "<z:row C0='"));
        repeat("&a;", 100000);
        f.write("'/>\n</rs:data>\n</xml>\n");
        return true;
    }
    f.write(kRowsHead);
    if (shape == u"nested elements") {
        repeat("<z:row>", 1000000);
        repeat("</z:row>", 1000000);
    } else if (shape == u"long value") {
        f.write("<z:row C0='");
        repeat("v", past);
        f.write("'/>\n");
    } else if (shape == u"value under the bound") {
        f.write("<z:row C0='");
        repeat("v", RowsetXml::kMaxTokenBytes - 1024);
        f.write("' C1='2'/>\n");
    } else if (shape == u"long attribute name") {
        f.write("<z:row ");
        repeat("a", past);
        f.write("='1'/>\n");
    } else if (shape == u"long tag") {
        f.write("<z:row C0='1'");
        repeat(" C1='" + QByteArray(1100, 'w') + "'", RowsetXml::kMaxAttributes - 1); // within the attributes' bound
        f.write("/>\n");
    } else if (shape == u"comment between rows") {
        f.write("<!--");
        repeat("c", past);
        f.write("-->\n");
    } else if (shape == u"text between rows") {
        repeat("t", past);
    } else if (shape == u"CDATA between rows") {
        f.write("<![CDATA[");
        repeat("d", past);
        f.write("]]>\n");
    } else if (shape == u"attributes of a row") {
        f.write("<z:row");
        for (int i = 0; i < 200000; ++i)
            f.write(QStringLiteral(" a%1=''").arg(i).toLatin1());
        f.write("/>\n");
    } else {
        return false;
    }
    f.write("<z:row C0='3'/>\n</rs:data>\n</xml>\n");
    return true;
}

// The child's part of hostileShapesAreRefusedAtTheirBound: reads the file with its address space held
// to what it has and 256 MB more, and prints how far its resident memory grew (KB) and what the
// reader said ("read" with the rows when it took the file).
int shapeChild(const QString& path)
{
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 vmKb = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                vmKb = line.mid(7).trimmed().split(' ').first().toLongLong();
    if (vmKb <= 0)
        return 3;
    const rlim_t room = rlim_t(vmKb + (256 << 10)) << 10;
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QString said;
    try {
        said = QStringLiteral("read %1 rows").arg(RowsetXml::read(path).rows.size());
    } catch (const DbError& e) {
        said = e.message();
    } catch (const std::bad_alloc&) {
        said = QStringLiteral("memory ran out");
    }
    getrusage(RUSAGE_SELF, &after);
    std::printf("%ld\n%s\n", after.ru_maxrss - before.ru_maxrss, qPrintable(said));
    return 0;
#else
    Q_UNUSED(path);
    return 3;
#endif
}

// The bytes written to a file under that name in the folder; its path.
QString writtenFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("%s cannot be written", qPrintable(path));
    return path;
}

// The hand-written file under that name in the folder; its path.
QString handWrittenFile(const QTemporaryDir& dir, const QString& name) { return writtenFile(dir, name, kHandWritten); }

class TestRowsetXml : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAFileOfTheRowsetForm()
    {
        QTemporaryDir dir;
        const QString path = handWrittenFile(dir, QStringLiteral("MstAc.xml"));

        const Rowset s = RowsetXml::read(path);
        QCOMPARE(s.columns.size(), 7);
        QCOMPARE(s.columns.at(2).name, QStringLiteral("Phone O"));
        QCOMPARE(s.columns.at(3).type, Type::Number);
        QCOMPARE(s.columns.at(3).precision, 18);
        QCOMPARE(s.columns.at(3).scale, 2);
        QCOMPARE(s.columns.at(1).maxLength, 50);
        QCOMPARE(s.rows.size(), 3);

        // Fields by name in any letter case.
        QCOMPARE(s.indexOf(QStringLiteral("name")), 1);
        QCOMPARE(s.indexOf(QStringLiteral("PHONE o")), 2);
        QCOMPARE(s.indexOf(QStringLiteral("Nope")), -1);
        QCOMPARE(s.value(0, QStringLiteral("name")).toString(), QStringLiteral("Shah & Sons' Store"));
        QCOMPARE(s.value(0, QStringLiteral("phone o")).toString(), QStringLiteral("0261 <2>"));
        QCOMPARE(s.value(0, QStringLiteral("cr_limit")).toDouble(), 125000.5);
        QCOMPARE(s.value(0, QStringLiteral("vrno")).toLongLong(), 7);
        QCOMPARE(s.value(0, QStringLiteral("dact")).toBool(), false);
        QCOMPARE(s.value(0, QStringLiteral("dact")).typeId(), QMetaType::Bool);
        QCOMPARE(s.value(0, QStringLiteral("stdate")).toDate(), QDate(2005, 4, 1));

        // An empty text stays an empty text; a left-out field is missing.
        QCOMPARE(s.value(1, QStringLiteral("Name")).toString(), QString());
        QVERIFY(s.value(1, QStringLiteral("Name")).isValid());
        QVERIFY(!s.value(1, QStringLiteral("CR_Limit")).isValid());
        QVERIFY(!s.value(1, QStringLiteral("StDate")).isValid());
        QVERIFY(!s.value(1, QStringLiteral("Phone O")).isValid());
        QCOMPARE(s.value(1, QStringLiteral("DAct")).toBool(), true);

        // Rows of an insert block follow in file order; a time of day is not kept.
        QCOMPARE(s.value(2, QStringLiteral("Name")).toString(), QStringLiteral("O'Neil"));
        QCOMPARE(s.value(2, QStringLiteral("CR_Limit")).toDouble(), -3.0);
        QCOMPARE(s.value(2, QStringLiteral("StDate")).toDate(), QDate(2024, 2, 29));
    }

    void writtenRowsetsReadBackValueForValue()
    {
        Rowset s;
        s.columns = {Column{QStringLiteral("ItmCD"), Type::Text, 10},
                     Column{QStringLiteral("Name"), Type::Text, 60},
                     Column{QStringLiteral("MRP"), Type::Number, 0, 18, 2},
                     Column{QStringLiteral("Seq"), Type::Integer},
                     Column{QStringLiteral("ACST"), Type::Boolean},
                     Column{QStringLiteral("FDt"), Type::Date},
                     Column{QStringLiteral("Phone O"), Type::Text},
                     Column{QStringLiteral("2nd"), Type::Text}};
        const QString awkward = QStringLiteral("O'Brien & \"Co\" <Ltd> \u20B9 l\u00E9\nline two\ttab");
        s.rows = {
            {QStringLiteral("PH001"), awkward, 12.34, qlonglong(3), true, QDate(2024, 3, 31),
             QStringLiteral("''"), QStringLiteral(" x ")},
            {QStringLiteral("PH002"), QString(""), 0.1 + 0.2, qlonglong(-9000000000LL), false,
             QDate(1901, 1, 1), QString(""), QString("")},
            // Missing values everywhere but the key.
            {QStringLiteral("PH003"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
             QVariant(), QVariant()},
            // A QDateTime in a date column keeps its date; a number given as text is a number.
            {QStringLiteral("PH004"), QStringLiteral("a"), QStringLiteral("99999999.99"), qlonglong(0),
             QVariant(), QDateTime(QDate(2000, 2, 29), QTime(23, 59)), QString("p"), QString("q")},
        };
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MstRate.xml"));
        RowsetXml::write(path, s);
        const Rowset b = RowsetXml::read(path);

        QCOMPARE(b.columns.size(), s.columns.size());
        for (int i = 0; i < s.columns.size(); ++i) {
            QCOMPARE(b.columns.at(i).name, s.columns.at(i).name);
            QCOMPARE(b.columns.at(i).type, s.columns.at(i).type);
        }
        QCOMPARE(b.columns.at(2).precision, 18);
        QCOMPARE(b.columns.at(2).scale, 2);
        QCOMPARE(b.columns.at(0).maxLength, 10);
        QCOMPARE(b.rows.size(), 4);
        QCOMPARE(b.rows.at(0).at(1).toString(), awkward);
        QCOMPARE(b.rows.at(0).at(2).toDouble(), 12.34);
        QCOMPARE(b.rows.at(0).at(3).toLongLong(), 3);
        QCOMPARE(b.rows.at(0).at(4).toBool(), true);
        QCOMPARE(b.rows.at(0).at(5).toDate(), QDate(2024, 3, 31));
        QCOMPARE(b.rows.at(0).at(6).toString(), QStringLiteral("''"));
        QCOMPARE(b.rows.at(0).at(7).toString(), QStringLiteral(" x "));
        QCOMPARE(b.rows.at(1).at(1).toString(), QString());
        QVERIFY(b.rows.at(1).at(1).isValid());
        QCOMPARE(b.rows.at(1).at(2).toDouble(), 0.1 + 0.2);
        QCOMPARE(b.rows.at(1).at(3).toLongLong(), -9000000000LL);
        QCOMPARE(b.rows.at(1).at(4).typeId(), QMetaType::Bool);
        QCOMPARE(b.rows.at(1).at(4).toBool(), false);
        QCOMPARE(b.rows.at(1).at(5).toDate(), QDate(1901, 1, 1));
        for (int i = 1; i < 8; ++i)
            QVERIFY2(!b.rows.at(2).at(i).isValid(), qPrintable(QString::number(i)));
        QCOMPARE(b.rows.at(3).at(2).toDouble(), 99999999.99);
        QCOMPARE(b.rows.at(3).at(5).toDate(), QDate(2000, 2, 29));

        // An empty rowset keeps its columns.
        Rowset empty;
        empty.columns = s.columns;
        RowsetXml::write(path, empty);
        const Rowset e = RowsetXml::read(path);
        QCOMPARE(e.columns.size(), 8);
        QCOMPARE(e.rows.size(), 0);
    }

    void valuesTheWriterCannotWriteAreRefused()
    {
        Rowset s;
        s.columns = {Column{QStringLiteral("N"), Type::Number}, Column{QStringLiteral("D"), Type::Date}};
        const auto refused = [&](const QList<QVariant>& row, const QString& text) {
            s.rows = {row};
            try {
                RowsetXml::serialize(s);
            } catch (const DbError& e) {
                QVERIFY2(e.message().contains(text), qPrintable(e.message()));
                return;
            }
            QFAIL("accepted");
        };
        refused({QStringLiteral("12,5"), QVariant()}, QStringLiteral("field N"));
        refused({1.0, QStringLiteral("31/12/2024")}, QStringLiteral("field D"));
        refused({1.0}, QStringLiteral("1 values for 2 columns"));
        s.columns.append(Column{QStringLiteral("n")});
        refused({1.0, QVariant(), QVariant()}, QStringLiteral("named twice"));
        // A text XML cannot carry would arrive otherwise ("FLAT 4<VT>2ND" as "FLAT 42ND"): refused.
        s.columns = {Column{QStringLiteral("N"), Type::Number}, Column{QStringLiteral("Add1")}};
        refused({1.0, QStringLiteral("FLAT 4\v2ND")}, QStringLiteral("row 1: field Add1 holds a character XML cannot carry (U+000B)"));
        refused({1.0, QStringLiteral("x") + QChar(0xFFFF)}, QStringLiteral("(U+FFFF)"));
        refused({1.0, QStringLiteral("half ") + QChar(0xD800)}, QStringLiteral("(U+D800)"));
        QCOMPARE(RowsetXml::unwritableCharacter(QStringLiteral("tab\tline\nreturn\r \U0001F600 \u20B9")), QString());
    }

    // A file far larger than any master file (a blown-up archive entry) is refused before it is read.
    void aFileFarLargerThanAnyMasterFileIsRefusedUnread()
    {
        QTemporaryDir dir;
        const QString path = handWrittenFile(dir, QStringLiteral("MstAc.xml"));
        QVERIFY(QFile::resize(path, RowsetXml::kMaxFileBytes + 1)); // sparse: no disk is filled
        QString why;
        try {
            RowsetXml::read(path);
        } catch (const DbError& e) {
            why = e.message();
        }
        QVERIFY2(why.startsWith(QStringLiteral("MstAc.xml: the file holds 257 MB")) && why.contains(QStringLiteral("not read")),
                 qPrintable(why));
    }

    // A small file of many tiny rows is refused, naming the file and the bound, once it passes the
    // rows any master table may hold or the memory a file's rows may take: read as it comes, it
    // never fills memory first (a row takes its columns' room however few fields it carries).
    void aFileOfTinyRowsIsRefusedAtItsBound_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("bound");
        QTest::newRow("one column: rows") << 1 << "MstReg.xml: the file holds more than 1,000,000 rows";
        QTest::newRow("eight columns: memory") << 8 << "MstReg.xml: its rows would take more than 192 MB of memory";
    }
    void aFileOfTinyRowsIsRefusedAtItsBound()
    {
        QFETCH(int, columns);
        QFETCH(QString, bound);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MstReg.xml"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
                " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n"
                "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>\n");
        for (int c = 0; c < columns; ++c)
            f.write(QStringLiteral("<s:AttributeType name='C%1'><s:datatype dt:type='string'/></s:AttributeType>\n").arg(c).toUtf8());
        f.write("</s:ElementType></s:Schema>\n<rs:data>\n");
        const QByteArray block = QByteArray("<z:row C0='1'/>\n").repeated(10000);
        for (qint64 n = 0; n <= RowsetXml::kMaxRows; n += 10000)
            f.write(block);
        f.write("</rs:data>\n</xml>\n");
        f.close();
        QVERIFY(f.size() < (32 << 20));
        QString why;
        try {
            RowsetXml::read(path);
        } catch (const DbError& e) {
            why = e.message();
        }
        QVERIFY2(why.startsWith(bound) && why.endsWith(QStringLiteral("it was not loaded.")), qPrintable(why));
    }

    // Shapes that pass every counted bound but would fill memory or hold the reader (elements never
    // closed or nested millions deep, one token of many megabytes, a row of 200,000 attributes, an
    // entity that stands for a long text) are refused at the first byte past their bound, named with
    // it, the reader's memory growing by a few MB; read in a child process with its address space held.
    void hostileShapesAreRefusedAtTheirBound_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("said");
        const QString token = QStringLiteral(" longer than 1 MB (from byte ");
        QTest::newRow("5,000,000 unclosed elements") << "unclosed elements" << "its elements nest more than 32 deep (at byte ";
        QTest::newRow("1,000,000 nested elements") << "nested elements" << "its elements nest more than 32 deep (at byte ";
        QTest::newRow("a value") << "long value" << "it holds a tag (its name and attributes)" + token;
        QTest::newRow("an attribute's name") << "long attribute name" << "it holds a name longer than 1,024 bytes (at byte ";
        QTest::newRow("a tag") << "long tag" << "it holds a tag (its name and attributes)" + token;
        QTest::newRow("a comment") << "comment between rows" << "it holds a comment" + token;
        QTest::newRow("a text") << "text between rows" << "it holds a text" + token;
        QTest::newRow("a CDATA section") << "CDATA between rows" << "it holds a CDATA section" + token;
        QTest::newRow("200,000 attributes") << "attributes of a row" << "an element holds more than 1,000 attributes (at byte ";
        QTest::newRow("an entity") << "document type" << "it holds a document type declaration (at byte 1)";
        QTest::newRow("a value under the bound") << "value under the bound" << "read 3 rows";
    }
    void hostileShapesAreRefusedAtTheirBound()
    {
        QFETCH(QString, shape);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("MstItem.xml"));
        QVERIFY(writeShape(path, shape));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAREX_ROWSET_SHAPE"), path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 3)
            QSKIP("this system cannot hold a process's address space");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAllStandardError().constData());
        const QStringList out = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        QCOMPARE(out.size(), 2);
        const QString& message = out.at(1);
        if (said.startsWith(QStringLiteral("read")))
            QCOMPARE(message, said);
        else
            QVERIFY2(message.startsWith(QStringLiteral("MstItem.xml: ") + said) && message.endsWith(QStringLiteral("; it was not read.")),
                     qPrintable(message));
        const qlonglong grewKb = out.at(0).toLongLong();
        QVERIFY2(grewKb < 24 * 1024, qPrintable(QStringLiteral("grew by %1 KB: %2").arg(grewKb).arg(message)));
    }

    void filesThatAreNoRowsetAreRefusedByName_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << "not a rowset file";
        QTest::newRow("other xml") << QByteArray("<html><body/></html>") << "not a rowset file";
        QTest::newRow("broken") << QByteArray(kHandWritten).left(900) << "not a rowset file (";
        QTest::newRow("no rows element")
            << QByteArray(kHandWritten).replace("rs:data", "rs:dat") << "not a rowset file";
        QTest::newRow("field not described")
            << withRow(QStringLiteral("<z:row Consignee='D04' Extra='1'/>")) << "row 3: field Extra";
        QTest::newRow("bad number")
            << withRow(QStringLiteral("<z:row CR_Limit='12,5'/>")) << "row 3: field CR_Limit: \"12,5\"";
        QTest::newRow("bad whole number")
            << withRow(QStringLiteral("<z:row VrNo='1.5'/>")) << "row 3: field VrNo";
        QTest::newRow("bad flag") << withRow(QStringLiteral("<z:row DAct='Y'/>")) << "row 3: field DAct";
        QTest::newRow("bad date")
            << withRow(QStringLiteral("<z:row StDate='2023-02-29T00:00:00'/>")) << "row 3: field StDate";
        QTest::newRow("column twice")
            << QByteArray(kHandWritten).replace("name='NAME'", "name='consignee'") << "described twice";
        // Read as bytes, UTF-16 text looks like tags nested without end: it is named for what it is.
        const QString text = QString::fromUtf8(kHandWritten);
        QByteArray marked("\xFF\xFE");
        marked.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QTest::newRow("UTF-16 with its mark") << marked << "it is not UTF-8 text (it reads as UTF-16 or UTF-32)";
        QTest::newRow("UTF-16 without a mark") << marked.mid(2) << "it is not UTF-8 text (it reads as UTF-16 or UTF-32: a zero byte at byte 2)";
    }
    void filesThatAreNoRowsetAreRefusedByName()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = writtenFile(dir, QStringLiteral("MstItem.xml"), bytes);
        try {
            RowsetXml::read(path);
        } catch (const DbError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("MstItem.xml: ")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
            return;
        }
        QFAIL("accepted");
    }

    // A reading that is held against a signature is handed every byte of the file, in order: those
    // past the document's end and past a refusal too (each beyond the chunks the reader needed).
    void everyByteReadIsHandedOn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");
        const QByteArray padding(300 * 1024, ' ');
        QTest::newRow("a rowset") << QByteArray(kHandWritten) << false;
        QTest::newRow("blanks past the document's end") << QByteArray(kHandWritten) + padding << false;
        QTest::newRow("a bad value, then more") << withRow(QStringLiteral("<z:row VrNo='1.5'/>")) + padding + "<x/>" << true;
    }
    void everyByteReadIsHandedOn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString path = writtenFile(dir, QStringLiteral("MstReg.xml"), bytes);
        QByteArray seen;
        bool threw = false;
        try {
            RowsetXml::read(path, [&](const char* data, qint64 size) { seen.append(data, size); });
        } catch (const DbError&) {
            threw = true;
        }
        QCOMPARE(threw, refused);
        QVERIFY(seen == bytes);
    }

    void aMissingFileIsRefusedByName()
    {
        QTemporaryDir dir;
        try {
            RowsetXml::read(dir.filePath(QStringLiteral("MSys.xml")));
        } catch (const DbError& e) {
            QVERIFY(e.message().startsWith(QStringLiteral("MSys.xml: ")));
            return;
        }
        QFAIL("accepted");
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TAREX_ROWSET_SHAPE"))
        return shapeChild(qEnvironmentVariable("TAREX_ROWSET_SHAPE"));
    TestRowsetXml test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_rowset_xml.moc"
