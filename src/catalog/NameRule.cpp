#include "catalog/NameRule.h"

#include <QChar>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/uspoof.h>

namespace tarex {

namespace {

// Fillers drawn as an empty cell as wide as a letter: they read as a blank.
bool blankFiller(char32_t c) { return c == 0x2800 || c == 0x3164 || c == 0xFFA0; }

// Characters that show nothing: Unicode's default-ignorable code points (the Hangul fillers among
// them), the format characters and the controls that are no blanks.
bool showsNothing(char32_t c)
{
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kIgnorable[] = {
        {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
        {0x180B, 0x180F}, {0x200B, 0x200F}, {0x202A, 0x202E},   {0x2060, 0x206F},   {0xFE00, 0xFE0F},
        {0xFEFF, 0xFEFF}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const Range& r : kIgnorable)
        if (c >= r.first && c <= r.last)
            return true;
    if (QChar::isSpace(c))
        return false; // a blank, evened out later
    const QChar::Category k = QChar::category(c);
    return k == QChar::Other_Format || k == QChar::Other_Control;
}

QString withoutInvisible(const QString& text)
{
    QList<char32_t> kept;
    for (const char32_t c : text.toUcs4()) {
        if (blankFiller(c))
            kept.append(U' ');
        else if (!showsNothing(c))
            kept.append(c);
    }
    return QString::fromUcs4(kept.constData(), kept.size());
}

// A small capital as the capital letter of its script that it is drawn as, by Unicode's names
// ("LATIN LETTER SMALL CAPITAL R" is "LATIN CAPITAL LETTER R"); any other character as it is.
char32_t capitalOfSmallCapital(char32_t c)
{
    if (c < 0x80 || !u_isalpha(UChar32(c)))
        return c;
    char name[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_charName(UChar32(c), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    if (U_FAILURE(status) || n <= 0)
        return c;
    static const QRegularExpression smallCapital(QStringLiteral("^(\\w+) LETTER SMALL CAPITAL (.+)$"));
    const QRegularExpressionMatch m = smallCapital.match(QString::fromLatin1(name, n));
    if (!m.hasMatch())
        return c;
    const QByteArray capital = QStringLiteral("%1 CAPITAL LETTER %2").arg(m.captured(1), m.captured(2)).toLatin1();
    status = U_ZERO_ERROR;
    const UChar32 found = u_charFromName(U_UNICODE_CHAR_NAME, capital.constData(), &status);
    return U_SUCCESS(status) && found > 0 ? char32_t(found) : c;
}

QString withCapitalsForSmallCapitals(const QString& text)
{
    QList<char32_t> out;
    for (const char32_t c : text.toUcs4())
        out.append(capitalOfSmallCapital(c));
    return QString::fromUcs4(out.constData(), out.size());
}

// The plain Latin letters in capitals, every other character as it is.
QString withLatinCapitals(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = c.toUpper();
    return out;
}

// ICU's spoof checker, opened once; its skeletons may be asked from any thread.
const USpoofChecker* spoofChecker()
{
    struct Closer {
        void operator()(USpoofChecker* c) const { uspoof_close(c); }
    };
    static const std::unique_ptr<USpoofChecker, Closer> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, Closer> c(uspoof_open(&status));
        if (U_FAILURE(status))
            c.reset();
        return c;
    }();
    return checker.get();
}

// The text's confusable skeleton (UTS #39): texts drawn alike have the same one.
QString skeleton(const QString& text)
{
    const USpoofChecker* checker = spoofChecker();
    if (!checker || text.isEmpty())
        return text;
    QString out(text.size() * 2 + 16, Qt::Uninitialized);
    for (int round = 0; round < 2; ++round) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = uspoof_getSkeleton(checker, 0, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()),
                                             reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(n);
            continue;
        }
        if (U_FAILURE(status))
            return text;
        out.resize(n);
        return out;
    }
    return text;
}

// What each character of a text is drawn as, one character at a time (a skeleton is made so: each
// character's prototype, then the canonical decomposition). A small capital whose prototype is no
// plain Latin letter counts as the capital it is drawn as ("ᴋ" as K, not as the kra of the table). A character drawn as "m" counts as m,
// not as the "rn" of Unicode's table, so that it meets the M of a name in capitals. With
// keepSmallLatin the plain small Latin letters stay as they are: once case is folded, an "m" is not
// taken for "rn" again.
QString drawnAs(const QString& text, bool keepSmallLatin)
{
    static const QString drawnAsM = skeleton(QStringLiteral("m"));
    QString out;
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (keepSmallLatin && c >= U'a' && c <= U'z') {
            out += one;
            continue;
        }
        QString drawn = skeleton(one);
        const bool latin = std::all_of(drawn.cbegin(), drawn.cend(), [](QChar d) { return d.unicode() < 0x80; });
        if (!latin)
            if (const char32_t capital = capitalOfSmallCapital(c); capital != c)
                drawn = skeleton(QString::fromUcs4(&capital, 1));
        out += drawn == drawnAsM ? QStringLiteral("m") : drawn;
    }
    return out.normalized(QString::NormalizationForm_D);
}

} // namespace

QString comparableName(const QString& name)
{
    // The look-alikes of the text as typed, with the plain Latin letters in capitals so that the case
    // they were typed in does not count; then case is folded. So a small letter drawn as a small Latin
    // letter ("ℓ", "𝐚") meets that letter, as a capital drawn as a capital does. The compatibility forms
    // are taken after the look-alikes (NFKC would turn a lunate sigma into a sigma, no longer drawn as
    // C) and the look-alikes again after them (a fullwidth letter has none of its own); what shows
    // nothing is dropped before them (so that a mark split off by a zero-width character composes as
    // it would have) and after them (a filler's compatibility form is a filler). What folding made a
    // letter with a look-alike of its own is taken once more: "Ɑ", the capital of a typed "ɑ", is drawn
    // as its small letter is, as a. A skeleton's prototype may be a small capital again: it counts as
    // the capital.
    const QString drawn = drawnAs(withLatinCapitals(withoutInvisible(name)), false);
    const QString compatible = withLatinCapitals(
        withCapitalsForSmallCapitals(withoutInvisible(drawn.normalized(QString::NormalizationForm_KC))));
    const QString folded = withCapitalsForSmallCapitals(drawnAs(compatible, false)).toCaseFolded();
    return drawnAs(withCapitalsForSmallCapitals(folded), true).toCaseFolded().simplified();
}

bool namesMatch(const QString& a, const QString& b) { return comparableName(a) == comparableName(b); }

bool blankName(const QString& name) { return comparableName(name).isEmpty(); }

bool bidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::optional<char32_t> hiddenCharacter(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category k = QChar::category(c);
        if (bidiControl(c) || showsNothing(c) || blankFiller(c) || k == QChar::Other_Control
            || k == QChar::Separator_Line || k == QChar::Separator_Paragraph)
            return c;
    }
    return std::nullopt;
}

QString hiddenCharacterRefusal(const QString& text, const QString& what)
{
    const std::optional<char32_t> c = hiddenCharacter(text);
    if (!c)
        return {};
    const QString code = QStringLiteral("U+%1").arg(uint(*c), 4, 16, QLatin1Char('0')).toUpper();
    return bidiControl(*c) ? QStringLiteral("%1 holds a mark that turns the direction of writing (%2), so that it is drawn "
                                            "other than it is stored; please type it without")
                                 .arg(what, code)
                           : QStringLiteral("%1 holds a character that is not drawn as one (%2: a control, format or "
                                            "invisible character); please type it without")
                                 .arg(what, code);
}

} // namespace tarex
