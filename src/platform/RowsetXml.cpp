#include "RowsetXml.h"

#include "DbError.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstring>
#include <functional>

namespace tarex::RowsetXml {

namespace {
const QString kSchemaNs = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
const QString kTypeNs = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString kRowsetNs = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString kRowNs = QStringLiteral("#RowsetSchema");

Type typeOf(const QString& dtType)
{
    const QString t = dtType.toLower();
    if (t == u"number" || t == u"float" || t == u"r4" || t == u"r8" || t == u"fixed.14.4")
        return Type::Number;
    if (t == u"int" || t == u"i1" || t == u"i2" || t == u"i4" || t == u"i8" || t == u"ui1"
        || t == u"ui2" || t == u"ui4" || t == u"ui8")
        return Type::Integer;
    if (t == u"boolean")
        return Type::Boolean;
    if (t == u"datetime" || t == u"date" || t == u"datetime.tz" || t == u"datetime.iso8601tz")
        return Type::Date;
    return Type::Text;
}

// A field's text as its column's value; an invalid QVariant when the text does not fit. An empty
// text is a missing value in every column but a text column.
QVariant fromText(const QString& text, Type type, bool* ok)
{
    *ok = true;
    const QString s = text.trimmed();
    if (type != Type::Text && s.isEmpty())
        return {};
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator); // "1,000" is no number here, not 1000
    switch (type) {
    case Type::Text:
        return text;
    case Type::Number: {
        const double d = c.toDouble(s, ok);
        return *ok ? QVariant(d) : QVariant();
    }
    case Type::Integer: {
        const qlonglong n = c.toLongLong(s, ok);
        return *ok ? QVariant(n) : QVariant();
    }
    case Type::Boolean: {
        const QString l = s.toLower();
        if (l == u"true" || l == u"1" || l == u"-1")
            return true;
        if (l == u"false" || l == u"0")
            return false;
        *ok = false;
        return {};
    }
    case Type::Date: {
        // "yyyy-mm-dd", optionally followed by a time of day, which a date column does not keep.
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        *ok = d.isValid() && (s.size() == 10 || s.at(10) == u'T' || s.at(10) == u' ');
        return *ok ? QVariant(d) : QVariant();
    }
    }
    *ok = false;
    return {};
}

QString toText(const QVariant& v, Type type, bool* ok)
{
    *ok = true;
    switch (type) {
    case Type::Text:
        return v.toString();
    case Type::Number: {
        const double d = v.toDouble(ok);
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case Type::Integer: {
        const qlonglong n = v.toLongLong(ok);
        return QString::number(n);
    }
    case Type::Boolean:
        *ok = v.canConvert<bool>();
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Date: {
        const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        *ok = d.isValid();
        return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00");
    }
    }
    *ok = false;
    return {};
}

QString dtTypeName(const Column& c)
{
    switch (c.type) {
    case Type::Text: return QStringLiteral("string");
    case Type::Number: return QStringLiteral("number");
    case Type::Integer: return QStringLiteral("int");
    case Type::Boolean: return QStringLiteral("boolean");
    case Type::Date: return QStringLiteral("dateTime");
    }
    return QStringLiteral("string");
}

// A column name fit to stand as an XML attribute name as it is.
bool isPlainName(const QString& n)
{
    if (n.isEmpty() || !(n.at(0).isLetter() || n.at(0) == u'_'))
        return false;
    for (QChar ch : n)
        if (!(ch.isLetterOrNumber() || ch == u'_' || ch == u'-' || ch == u'.'))
            return false;
    return true;
}
} // namespace

int Rowset::indexOf(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Rowset::value(int row, const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0 || row < 0 || row >= rows.size())
        return {};
    return rows.at(row).value(i);
}

QString unwritableCharacter(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text.at(i).unicode();
        bool fits = ch >= 0x20 || ch == u'\t' || ch == u'\n' || ch == u'\r';
        if (QChar::isHighSurrogate(ch)) {
            fits = i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            if (fits) {
                ++i;
                continue;
            }
        } else if (QChar::isLowSurrogate(ch) || ch == 0xFFFE || ch == 0xFFFF) {
            fits = false;
        }
        if (!fits)
            return QStringLiteral("U+%1").arg(uint(ch), 4, 16, QLatin1Char('0')).toUpper();
    }
    return {};
}

namespace {
QString tooLarge(const QString& name, qint64 bytes)
{
    return QStringLiteral("%1: the file holds %2 MB, more than any file of the master set may (%3 MB); it was not read.")
        .arg(name)
        .arg((bytes + (1 << 20) - 1) >> 20)
        .arg(kMaxFileBytes >> 20);
}

// A bound as the messages give it: "1,000,000".
QString grouped(qint64 n)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(n);
}

// What a rowset read from a file holds in memory, counted as it grows: each row's list of values,
// each text's characters (a text equal to one already held in its column shares it), so that a file
// of many small rows is refused at the bound, not when memory runs out.
class HeldBytes {
public:
    explicit HeldBytes(const QString& name) : m_name(name) {}

    void row(qsizetype columns)
    {
        m_bytes += kRowCost + qint64(columns) * qint64(sizeof(QVariant));
        if (++m_rows > kMaxRows) {
            throw DbError(QStringLiteral("%1: the file holds more than %2 rows, more than any table of the master set may; "
                                         "it was not loaded.")
                              .arg(m_name, grouped(kMaxRows)));
        }
        check();
    }
    // A text value as it is kept: the one already held in its column when they are equal.
    QVariant text(int column, const QString& value)
    {
        if (value.isEmpty())
            return QString();
        if (column >= m_pools.size())
            m_pools.resize(column + 1);
        QHash<QString, QString>& pool = m_pools[column];
        if (const auto it = pool.constFind(value); it != pool.constEnd())
            return it.value();
        m_bytes += kTextCost + 2 * qint64(value.size());
        if (value.size() <= kPooledLength && pool.size() < kPoolSize) {
            pool.insert(value, value);
            m_bytes += kTextCost;
        }
        check();
        return value;
    }

private:
    void check() const
    {
        if (m_bytes > kMaxHeldBytes)
            throw DbError(QStringLiteral("%1: its rows would take more than %2 MB of memory, more than a file of the master set may; "
                                         "it was not loaded.")
                              .arg(m_name)
                              .arg(kMaxHeldBytes >> 20));
    }

    // A row's list and its allocation; a text's header and allocation.
    static constexpr qint64 kRowCost = 64;
    static constexpr qint64 kTextCost = 48;
    static constexpr qsizetype kPooledLength = 64;
    static constexpr qsizetype kPoolSize = 4096;
    QString m_name;
    qint64 m_rows = 0;
    qint64 m_bytes = 0;
    QList<QHash<QString, QString>> m_pools;
};

// The bounds of a rowset file's markup, checked on its bytes as they come, before the XML reader is
// given them: the reader holds a token whole before it reports it (and checks a tag's attributes
// against one another, in time that grows with the square of their number), and keeps every open
// element. Follows the markup's lexical states only (tags, quoted values, comments, CDATA sections,
// processing instructions, text); whether it is well formed is the reader's to say.
class MarkupBounds {
public:
    explicit MarkupBounds(const QString& name) : m_name(name) {}

    // The next bytes of the file; throws DbError at the first byte past a bound.
    void feed(const char* data, qsizetype size)
    {
        // A rowset file is UTF-8 text, which never holds a zero byte; UTF-16 or UTF-32 text holds one
        // in every character of the markup (and begins with FF FE or FE FF when it is marked).
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        const bool marked = m_offset == 0 && size >= 2
            && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
        if (const void* zero = std::memchr(data, 0, size_t(size)); marked || zero)
            refuse(QStringLiteral("it is not UTF-8 text (it reads as UTF-16 or UTF-32%1), as every rowset file is")
                       .arg(marked ? QString() : QStringLiteral(": a zero byte at byte %1").arg(at(data, static_cast<const char*>(zero)))));
        const char* const end = data + size;
        for (const char* p = data; p < end; ++p) {
            const char c = *p;
            switch (m_state) {
            case State::Text:
                if (c == '<') {
                    m_state = State::Open;
                    m_tokenBytes = 0;
                    m_tokenStart = at(data, p);
                } else {
                    p = skipBefore('<', p, end);
                }
                break;
            case State::Open:
                if (c == '/') {
                    m_state = State::EndTag;
                    m_nameBytes = 0;
                } else if (c == '!') {
                    m_state = State::Bang;
                } else if (c == '?') {
                    m_state = State::Pi;
                    m_run = 0;
                } else {
                    m_state = State::StartTag;
                    m_attributes = 0;
                    m_slash = false;
                    m_nameBytes = 1;
                    if (++m_depth > kMaxDepth)
                        refuse(QStringLiteral("its elements nest more than %1 deep (at byte %2), deeper than any rowset file's")
                                   .arg(kMaxDepth)
                                   .arg(at(data, p)));
                }
                break;
            case State::Bang:
                if (c == '-') {
                    m_state = State::Comment;
                    m_run = -1; // the opening's second dash is no part of a closing
                } else if (c == '[') {
                    m_state = State::CData;
                    m_run = 0;
                } else {
                    refuse(QStringLiteral("it holds a document type declaration (at byte %1), which no rowset file has").arg(m_tokenStart));
                }
                break;
            case State::StartTag:
                if (c == '"' || c == '\'') {
                    m_state = State::Quoted;
                    m_quote = c;
                    m_nameBytes = 0;
                } else if (c == '=') {
                    m_nameBytes = 0;
                    if (++m_attributes > kMaxAttributes)
                        refuse(QStringLiteral("an element holds more than %1 attributes (at byte %2), more than any row of a rowset file")
                                   .arg(grouped(kMaxAttributes))
                                   .arg(at(data, p)));
                } else if (c == '>') {
                    if (m_slash)
                        --m_depth;
                    endMarkup(data, p);
                    continue;
                } else {
                    countName(c, data, p);
                }
                m_slash = c == '/';
                break;
            case State::Quoted:
                if (c == m_quote) {
                    m_state = State::StartTag;
                    m_slash = false;
                } else {
                    p = skipBefore(m_quote, p, end);
                }
                break;
            case State::EndTag:
                if (c == '>') {
                    if (m_depth > 0)
                        --m_depth;
                    endMarkup(data, p);
                    continue;
                }
                countName(c, data, p);
                break;
            case State::Comment:
            case State::CData:
                // A comment closes at "-->", a CDATA section at "]]>".
                if (c == '>' && m_run >= 2) {
                    endMarkup(data, p);
                    continue;
                }
                m_run = c == (m_state == State::Comment ? '-' : ']') ? m_run + 1 : 0;
                break;
            case State::Pi:
                if (c == '>' && m_run > 0) {
                    endMarkup(data, p);
                    continue;
                }
                m_run = c == '?' ? 1 : 0;
                break;
            }
            if (++m_tokenBytes > kMaxTokenBytes)
                refuse(QStringLiteral("it holds %1 longer than %2 MB (from byte %3), longer than any in a rowset file")
                           .arg(tokenKind())
                           .arg(kMaxTokenBytes >> 20)
                           .arg(m_tokenStart));
        }
        m_offset += size;
    }

private:
    enum class State { Text, Open, Bang, StartTag, Quoted, EndTag, Comment, CData, Pi };

    QString tokenKind() const
    {
        switch (m_state) {
        case State::Text: return QStringLiteral("a text");
        case State::Comment: return QStringLiteral("a comment");
        case State::CData: return QStringLiteral("a CDATA section");
        case State::Pi: return QStringLiteral("a processing instruction");
        default: return QStringLiteral("a tag (its name and attributes)");
        }
    }
    // The last byte before the chunk's next `c` from p (the chunk's last byte when it has none): a
    // text's or a value's bytes passed over at once, counted in the token but for that last one.
    const char* skipBefore(char c, const char* p, const char* end)
    {
        const char* found = static_cast<const char*>(std::memchr(p, c, size_t(end - p)));
        const char* last = found ? found - 1 : end - 1;
        m_tokenBytes += last - p;
        return last;
    }
    // The markup ends at p: a text may start after it.
    void endMarkup(const char* data, const char* p)
    {
        m_state = State::Text;
        m_tokenBytes = 0;
        m_tokenStart = at(data, p) + 1;
    }
    // A character of a tag outside its quoted values: part of a name, or a blank or "/" between names.
    void countName(char c, const char* data, const char* p)
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/')
            m_nameBytes = 0;
        else if (++m_nameBytes > kMaxNameBytes)
            refuse(QStringLiteral("it holds a name longer than %1 bytes (at byte %2), longer than any in a rowset file")
                       .arg(grouped(kMaxNameBytes))
                       .arg(at(data, p)));
    }
    // The place in the file of a byte of the chunk being fed, counted from 1.
    qint64 at(const char* data, const char* p) const { return m_offset + (p - data) + 1; }
    [[noreturn]] void refuse(const QString& why) const
    {
        throw DbError(QStringLiteral("%1: %2; it was not read.").arg(m_name, why));
    }

    QString m_name;
    State m_state = State::Text;
    qint64 m_offset = 0;     // the bytes fed before the chunk being fed
    qint64 m_tokenBytes = 0; // the bytes of the token being read
    qint64 m_tokenStart = 1; // where the token being read starts
    int m_nameBytes = 0;     // of the name being read in a tag
    int m_depth = 0;         // the elements open
    int m_attributes = 0;    // of the tag being read
    int m_run = 0;           // the closing characters seen of a comment, CDATA section or processing instruction
    char m_quote = 0;
    bool m_slash = false;    // the tag's last character was "/": an empty element
};

// Reads a rowset from its bytes as they come, never more than a chunk ahead of the reader: each
// chunk passes the markup's bounds before the reader is given it. `next` gives the next chunk, empty
// at the end.
class BoundedReader {
public:
    BoundedReader(const QString& name, std::function<QByteArray()> next) : m_bounds(name), m_name(name), m_next(std::move(next)) {}

    QXmlStreamReader& reader() { return m_reader; }
    // The next token; Invalid at the end of the bytes before the document's end and at an error.
    QXmlStreamReader::TokenType readNext()
    {
        for (;;) {
            const auto token = m_reader.readNext();
            if (token != QXmlStreamReader::Invalid || m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError
                || m_ended)
                return token;
            const QByteArray chunk = m_next();
            if (chunk.isEmpty()) {
                m_ended = true;
                continue;
            }
            m_fed += chunk.size();
            if (m_fed > kMaxFileBytes)
                throw DbError(tooLarge(m_name, m_fed));
            m_bounds.feed(chunk.constData(), chunk.size());
            m_reader.addData(chunk);
        }
    }

private:
    QXmlStreamReader m_reader;
    MarkupBounds m_bounds;
    QString m_name;
    std::function<QByteArray()> m_next;
    qint64 m_fed = 0;
    bool m_ended = false;
};

constexpr qint64 kChunkBytes = 64 << 10;

// The rowset of the bytes `next` gives, chunk after chunk.
Rowset parseFrom(const QString& name, std::function<QByteArray()> next)
{
    const auto fail = [&](const QString& why) {
        throw DbError(QStringLiteral("%1: %2").arg(name, why));
    };
    BoundedReader bounded(name, std::move(next));
    QXmlStreamReader& r = bounded.reader();
    Rowset set;
    HeldBytes held(name);
    QHash<QString, int> byAttribute; // attribute name in the rows -> column
    bool schemaSeen = false, dataSeen = false, inData = false;
    int depthInData = 0;
    Column* current = nullptr;

    auto token = bounded.readNext();
    while (token != QXmlStreamReader::StartElement && token != QXmlStreamReader::EndElement
           && token != QXmlStreamReader::EndDocument && token != QXmlStreamReader::Invalid)
        token = bounded.readNext();
    if (token != QXmlStreamReader::StartElement || r.name() != u"xml")
        fail(QStringLiteral("not a rowset file"));
    for (;;) {
        token = bounded.readNext();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::EndElement) {
            if (r.namespaceUri() == kSchemaNs && r.name() == u"AttributeType")
                current = nullptr;
            if (inData) {
                if (depthInData == 0)
                    inData = false;
                else
                    --depthInData;
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto attrs = r.attributes();
        if (r.namespaceUri() == kSchemaNs && r.name() == u"Schema") {
            schemaSeen = true;
        } else if (r.namespaceUri() == kSchemaNs && r.name() == u"AttributeType") {
            if (!schemaSeen || dataSeen)
                fail(QStringLiteral("column description outside the schema"));
            const QString attrName = attrs.value(QStringLiteral("name")).toString();
            const QString realName = attrs.hasAttribute(kRowsetNs, QStringLiteral("name"))
                ? attrs.value(kRowsetNs, QStringLiteral("name")).toString()
                : attrName;
            if (attrName.isEmpty() || realName.isEmpty())
                fail(QStringLiteral("a column without a name"));
            if (byAttribute.contains(attrName) || set.indexOf(realName) >= 0)
                fail(QStringLiteral("column %1 described twice").arg(realName));
            byAttribute.insert(attrName, int(set.columns.size()));
            set.columns.append(Column{realName});
            current = &set.columns.last();
        } else if (r.namespaceUri() == kSchemaNs && r.name() == u"datatype") {
            if (!current)
                fail(QStringLiteral("a data type outside a column description"));
            current->type = typeOf(attrs.value(kTypeNs, QStringLiteral("type")).toString());
            current->maxLength = attrs.value(kTypeNs, QStringLiteral("maxLength")).toInt();
            current->precision = attrs.value(kRowsetNs, QStringLiteral("precision")).toInt();
            current->scale = attrs.value(kRowsetNs, QStringLiteral("scale")).toInt();
        } else if (r.namespaceUri() == kRowsetNs && r.name() == u"data") {
            if (!schemaSeen)
                fail(QStringLiteral("rows without column descriptions"));
            dataSeen = true;
            inData = true;
            depthInData = 0;
        } else if (inData) {
            ++depthInData;
            if (r.namespaceUri() == kRowsetNs && r.name() == u"insert")
                continue; // rows added since the rowset was opened: rows like the others
            if (r.namespaceUri() != kRowNs || r.name() != u"row")
                fail(QStringLiteral("unexpected element %1 among the rows").arg(r.qualifiedName()));
            const int rowNo = int(set.rows.size()) + 1;
            held.row(set.columns.size());
            QList<QVariant> row(set.columns.size());
            for (const auto& a : attrs) {
                const int col = byAttribute.value(a.name().toString(), -1);
                if (col < 0 || !a.namespaceUri().isEmpty())
                    fail(QStringLiteral("row %1: field %2 has no column description")
                             .arg(rowNo)
                             .arg(a.qualifiedName()));
                bool ok = false;
                row[col] = fromText(a.value().toString(), set.columns.at(col).type, &ok);
                if (!ok)
                    fail(QStringLiteral("row %1: field %2: \"%3\" is not a valid value")
                             .arg(rowNo)
                             .arg(set.columns.at(col).name, a.value().toString()));
                if (row.at(col).typeId() == QMetaType::QString)
                    row[col] = held.text(col, row.at(col).toString());
            }
            set.rows.append(row);
        }
    }
    if (r.hasError())
        fail(QStringLiteral("not a rowset file (%1, line %2)").arg(r.errorString()).arg(r.lineNumber()));
    if (!schemaSeen || !dataSeen)
        fail(QStringLiteral("not a rowset file"));
    return set;
}
} // namespace

Rowset parse(const QByteArray& xml, const QString& name)
{
    if (xml.size() > kMaxFileBytes)
        throw DbError(tooLarge(name, xml.size()));
    qsizetype at = 0;
    return parseFrom(name, [&] {
        const QByteArray chunk = xml.mid(at, kChunkBytes);
        at += chunk.size();
        return chunk;
    });
}

Rowset read(const QString& path) { return read(path, {}); }

Rowset read(const QString& path, const std::function<void(const char* data, qint64 size)>& seen)
{
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("%1: %2").arg(name, f.errorString()));
    if (f.size() > kMaxFileBytes)
        throw DbError(tooLarge(name, f.size()));
    qint64 total = 0;
    const auto next = [&] {
        const QByteArray chunk = f.read(kChunkBytes);
        if (chunk.isEmpty() && f.error() != QFileDevice::NoError)
            throw DbError(QStringLiteral("%1: %2").arg(name, f.errorString()));
        total += chunk.size();
        if (seen && !chunk.isEmpty())
            seen(chunk.constData(), chunk.size());
        return chunk;
    };
    // Read as it comes, never whole: a file that grows while it is read is refused at the bound too.
    if (!seen)
        return parseFrom(name, next);
    const auto rest = [&] {
        while (total <= kMaxFileBytes && !next().isEmpty()) {
        }
    };
    try {
        Rowset set = parseFrom(name, next);
        rest();
        return set;
    } catch (...) {
        rest();
        throw;
    }
}

QByteArray serialize(const Rowset& set)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeNamespace(kSchemaNs, QStringLiteral("s"));
    w.writeNamespace(kTypeNs, QStringLiteral("dt"));
    w.writeNamespace(kRowsetNs, QStringLiteral("rs"));
    w.writeNamespace(kRowNs, QStringLiteral("z"));
    w.writeStartElement(QStringLiteral("xml"));

    // Each column's attribute name in the rows: its own name when that is a fit XML name, else c<n>
    // with the real name kept in rs:name.
    QStringList attrNames;
    w.writeStartElement(kSchemaNs, QStringLiteral("Schema"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("RowsetSchema"));
    w.writeStartElement(kSchemaNs, QStringLiteral("ElementType"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("row"));
    w.writeAttribute(QStringLiteral("content"), QStringLiteral("eltOnly"));
    for (int i = 0; i < set.columns.size(); ++i) {
        const Column& c = set.columns.at(i);
        if (c.name.isEmpty() || set.indexOf(c.name) != i)
            throw DbError(QStringLiteral("Column %1 is unnamed or named twice").arg(i + 1));
        const QString attrName = isPlainName(c.name) ? c.name : QStringLiteral("c%1").arg(i);
        attrNames.append(attrName);
        w.writeStartElement(kSchemaNs, QStringLiteral("AttributeType"));
        w.writeAttribute(QStringLiteral("name"), attrName);
        if (attrName != c.name)
            w.writeAttribute(kRowsetNs, QStringLiteral("name"), c.name);
        w.writeAttribute(kRowsetNs, QStringLiteral("number"), QString::number(i + 1));
        w.writeAttribute(kRowsetNs, QStringLiteral("nullable"), QStringLiteral("true"));
        w.writeStartElement(kSchemaNs, QStringLiteral("datatype"));
        w.writeAttribute(kTypeNs, QStringLiteral("type"), dtTypeName(c));
        if (c.maxLength > 0)
            w.writeAttribute(kTypeNs, QStringLiteral("maxLength"), QString::number(c.maxLength));
        if (c.precision > 0) {
            w.writeAttribute(kRowsetNs, QStringLiteral("precision"), QString::number(c.precision));
            w.writeAttribute(kRowsetNs, QStringLiteral("scale"), QString::number(c.scale));
        }
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEmptyElement(kSchemaNs, QStringLiteral("extends"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("rs:rowbase"));
    w.writeEndElement(); // ElementType
    w.writeEndElement(); // Schema

    w.writeStartElement(kRowsetNs, QStringLiteral("data"));
    for (int r = 0; r < set.rows.size(); ++r) {
        const auto& row = set.rows.at(r);
        if (row.size() != set.columns.size())
            throw DbError(QStringLiteral("row %1 holds %2 values for %3 columns")
                              .arg(r + 1)
                              .arg(row.size())
                              .arg(set.columns.size()));
        w.writeEmptyElement(kRowNs, QStringLiteral("row"));
        for (int i = 0; i < row.size(); ++i) {
            const QVariant& v = row.at(i);
            if (!v.isValid() || v.isNull())
                continue;
            bool ok = false;
            const QString text = toText(v, set.columns.at(i).type, &ok);
            if (!ok)
                throw DbError(QStringLiteral("row %1: field %2: \"%3\" is not a valid value")
                                  .arg(r + 1)
                                  .arg(set.columns.at(i).name, v.toString()));
            if (const QString bad = unwritableCharacter(text); !bad.isEmpty())
                throw DbError(QStringLiteral("row %1: field %2 holds a character XML cannot carry (%3)")
                                  .arg(r + 1)
                                  .arg(set.columns.at(i).name, bad));
            w.writeAttribute(attrNames.at(i), text);
        }
    }
    w.writeEndElement(); // data
    w.writeEndElement(); // xml
    w.writeEndDocument();
    return out;
}

void write(const QString& path, const Rowset& set)
{
    QByteArray bytes;
    try {
        bytes = serialize(set);
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), e.message()));
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw DbError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), out.errorString()));
}

} // namespace tarex::RowsetXml
