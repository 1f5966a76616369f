#include "catalog/NameRule.h"

#include <QChar>
#include <QList>
#include <QRegularExpression>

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

} // namespace

QString comparableName(const QString& name)
{
    // In capitals first (a small capital as its capital), then as drawn. The skeleton is taken before
    // the compatibility forms (NFKC would turn a lunate sigma into a sigma, no longer drawn as C) and
    // again after them (a fullwidth letter has no skeleton of its own); the second round keeps the
    // case the first one drew, so that a capital I drawn as l is not then taken for an L. What shows
    // nothing is dropped before the compatibility forms are taken (so that a mark split off by a
    // zero-width character composes as it would have), and again after (a filler's compatibility
    // form is a filler). A skeleton's prototype may be a small capital again: it counts as the capital.
    const QString drawn = skeleton(withCapitalsForSmallCapitals(withoutInvisible(name)).toUpper());
    const QString compatible = withoutInvisible(drawn.normalized(QString::NormalizationForm_KC));
    return withCapitalsForSmallCapitals(skeleton(withCapitalsForSmallCapitals(compatible))).simplified();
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

} // namespace tarex
