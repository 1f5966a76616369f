/*
 * Spells an amount in words by crore, lakh, thousand and hundred, with paise at the end.
 * amountInWords parses the value and rounds it to whole paise, wholeWords splits the rupees, and
 * numberWord supplies the single words. The words carry their own trailing space, so the pieces
 * are joined without separators and a spelled result ends in a space.
 */
#include "frame/AmountInWords.h"

#include <QRegularExpression>
#include <cmath>

namespace tarex {

QString numberWord(int n)
{
    static const char* const small[] = {"",        "One ",     "Two ",      "Three ",    "Four ",
                                        "Five ",   "Six ",     "Seven ",    "Eight ",    "Nine ",
                                        "Ten ",    "Eleven ",  "Twelve ",   "Thirteen ", "Fourteen ",
                                        "Fifteen ", "Sixteen ", "Seventeen ", "Eighteen ", "Nineteen ",
                                        "Twenty "};
    static const char* const tens[] = {"Thirty ", "Fourty ", "Fifty ", "Sixty ", "Seventy ", "Eighty ", "Ninty "};
    if (n >= 1 && n <= 20)
        return QString::fromLatin1(small[n]);
    // Twenty is in the first table, so this one starts at thirty: 30 gives index 0 and 90 gives
    // index 6. Numbers such as 25 have no word here; twoDigitWords splits them.
    if (n >= 30 && n <= 90 && n % 10 == 0)
        return QString::fromLatin1(tens[n / 10 - 3]);
    return {};
}

namespace {
// 1 to 99.
QString twoDigitWords(int n)
{
    if (n <= 20)
        return numberWord(n);
    return numberWord(10 * (n / 10)) + (n % 10 ? numberWord(n % 10) : QString());
}

QString wholeWords(qint64 r)
{
    QString out;
    // 12345678 splits into 1 crore, 23 lakh, 45 thousand, 6 hundred and 78.
    const qint64 crores = r / 10000000;
    const int lakhs = int((r / 100000) % 100);
    const int thousands = int((r / 1000) % 100);
    const int hundreds = int((r / 100) % 10);
    const int rest = int(r % 100);
    // Crores have no upper group, so from 100 on they are spelled by recursion: 150 crore becomes
    // "One Hundred Fifty Crore ".
    if (crores > 0)
        out += (crores < 100 ? twoDigitWords(int(crores)) : wholeWords(crores)) + QStringLiteral("Crore ");
    if (lakhs > 0)
        out += twoDigitWords(lakhs) + QStringLiteral("Lakh ");
    if (thousands > 0)
        out += twoDigitWords(thousands) + QStringLiteral("Thousand ");
    if (hundreds > 0)
        out += numberWord(hundreds) + QStringLiteral("Hundred ");
    if (rest > 0)
        out += twoDigitWords(rest);
    return out;
}
} // namespace

QString amountInWords(const QVariant& amount)
{
    QString text = amount.isNull() ? QString() : amount.toString().trimmed();
    if (text.isEmpty())
        return {};
    static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(,\\d{1,3})*(\\.\\d*)?$"));
    if (text.contains(QLatin1Char(',')) && grouped.match(text).hasMatch())
        text.remove(QLatin1Char(','));
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Below 9e15, the value times 100 still fits a qint64.
    if (!ok || !std::isfinite(value) || std::fabs(value) >= 9e15)
        return {};
    // Rounding before the split lets paise carry over: 1.999 becomes 200 paise, hence two rupees.
    // -0.001 becomes 0 and reads "Zero" without "Minus".
    const qint64 paiseTotal = std::llround(std::fabs(value) * 100.0);
    if (paiseTotal == 0)
        return QStringLiteral("Zero");
    const qint64 rupees = paiseTotal / 100;
    const int paise = int(paiseTotal % 100);
    QString out = value < 0 ? QStringLiteral("Minus ") : QString();
    out += wholeWords(rupees);
    if (paise > 0)
        out += QStringLiteral("and Paise ") + twoDigitWords(paise);
    return out;
}

} // namespace tarex
