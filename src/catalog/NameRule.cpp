#include "catalog/NameRule.h"

#include <QChar>
#include <QHash>
#include <QList>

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

// Greek and Cyrillic letters drawn as a Latin letter is.
char32_t latinLookAlike(char32_t c)
{
    static const QHash<char32_t, char32_t> kLookAlikes = [] {
        QHash<char32_t, char32_t> m;
        const auto add = [&m](const char16_t* from, const char* to) {
            for (int i = 0; from[i]; ++i)
                m.insert(from[i], char32_t(to[i]));
        };
        // Greek
        add(u"\u0391\u0392\u0395\u0396\u0397\u0399\u039A\u039C\u039D\u039F\u03A1\u03A4\u03A5\u03A7", "ABEZHIKMNOPTYX");
        add(u"\u03B1\u03B9\u03BA\u03BD\u03BF\u03C1\u03C5\u03C7", "aikvopux");
        // Cyrillic
        add(u"\u0410\u0412\u0415\u041A\u041C\u041D\u041E\u0420\u0421\u0422\u0423\u0425\u0405\u0406\u0408\u051A\u051C",
            "ABEKMHOPCTYXSIJQW");
        add(u"\u0430\u0435\u043E\u0440\u0441\u0443\u0445\u0455\u0456\u0458\u0501\u04BB\u051B\u051D", "aeopcyxsijdhqw");
        return m;
    }();
    return kLookAlikes.value(c, c);
}

QString withoutInvisible(const QString& text)
{
    QList<char32_t> kept;
    for (const char32_t c : text.toUcs4()) {
        if (blankFiller(c))
            kept.append(U' ');
        else if (!showsNothing(c))
            kept.append(latinLookAlike(c));
    }
    return QString::fromUcs4(kept.constData(), kept.size());
}

} // namespace

QString comparableName(const QString& name)
{
    // Dropped before the compatibility forms are taken (so that a mark split off by a zero-width
    // character composes as it would have), and again after (a filler's compatibility form is a filler).
    const QString compatible = withoutInvisible(name).normalized(QString::NormalizationForm_KC);
    return withoutInvisible(compatible).toCaseFolded().simplified();
}

bool namesMatch(const QString& a, const QString& b) { return comparableName(a) == comparableName(b); }

bool blankName(const QString& name) { return comparableName(name).isEmpty(); }

} // namespace tarex
