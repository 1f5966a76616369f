/*
 * Turns an amount into words in three stages: decimalText makes a plain text of the value, paiseOf
 * reads that text into whole paise, and wholeWords and twoDigitWords spell the rupees and the
 * paise. After the text is read, the work is done in integers, so no binary fraction can shift a
 * paisa. Each word carries its own trailing blank, which lets the parts be joined without
 * separators. A value that cannot be read comes out as an empty text, not as an error.
 */
#include "catalog/AmountInWords.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <optional>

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
    // 30 is the first entry of tens, hence the 3 taken off: 70 / 10 - 3 = 4 picks "Seventy ".
    // Numbers such as 21 have no single word and are split by twoDigitWords.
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
    // 12345678 splits into 1 crore, 23 lakhs, 45 thousands, 6 hundreds and 78. Groups that are
    // zero are left out, so 0 gives an empty text.
    QString out;
    const qint64 crores = r / 10000000;
    const int lakhs = int((r / 100000) % 100);
    const int thousands = int((r / 1000) % 100);
    const int hundreds = int((r / 100) % 10);
    const int rest = int(r % 100);
    // From 100 crores on, the count of crores is spelled by this same function; each call divides
    // by ten million, so the recursion ends.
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

namespace {
// The amount's decimal text as typed or stored: a double is written out in its shortest exact form,
// so that 1.005 stays 1.005 and is not read back as the binary 1.00499999...
QString decimalText(const QVariant& amount)
{
    const int type = amount.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double v = amount.toDouble();
        if (!std::isfinite(v))
            return {};
        return QString::number(v, 'f', QLocale::FloatingPointShortest);
    }
    return amount.toString().trimmed();
}

// Whole paise of a decimal text, rounded half up on its size (the third decimal decides); nullopt
// for anything that is not a number or has more than fifteen whole digits.
std::optional<qint64> paiseOf(QString text, bool& negative)
{
    // Groups of one to three digits are accepted, so both "1,20,000" and "120,000" pass. A text
    // like "1,,2" keeps its commas and is then refused as not a number.
    static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(,\\d{1,3})*(\\.\\d*)?$"));
    static const QRegularExpression plain(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    if (text.contains(QLatin1Char(',')) && grouped.match(text).hasMatch())
        text.remove(QLatin1Char(','));
    auto m = plain.match(text);
    if (!m.hasMatch()) {
        // An exponent form ("1.5E3"): written out in full first.
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        text = QString::number(v, 'f', QLocale::FloatingPointShortest);
        m = plain.match(text);
        if (!m.hasMatch())
            return std::nullopt;
    }
    QString whole = m.captured(2);
    const QString decimals = m.captured(3);
    // Every part of the plain pattern is optional, so an empty text, "-" or "." matches it and has
    // to be refused here.
    if (whole.isEmpty() && decimals.isEmpty())
        return std::nullopt;
    // Leading zeros go before the length is checked, so they do not use up the fifteen digits; one
    // digit is kept for "0".
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // Fifteen digits times 100 stays below 10^17, well inside qint64.
    if (whole.size() > 15)
        return std::nullopt;
    negative = m.captured(1) == QStringLiteral("-");
    // Padding makes ".5" into 50 paise, not 5.
    const QString cents = (decimals + QStringLiteral("00")).left(2);
    qint64 paise = whole.toLongLong() * 100 + cents.toInt();
    // 2.675 gives 267 and its third decimal 5 lifts it to 268; 0.995 carries over to 100 paise, a
    // full rupee. The sign is held apart, so -2.675 also becomes 268.
    if (decimals.size() > 2 && decimals.at(2) >= QLatin1Char('5'))
        ++paise;
    return paise;
}
} // namespace

QString amountInWords(const QVariant& amount)
{
    const QString text = amount.isNull() ? QString() : decimalText(amount);
    if (text.isEmpty())
        return {};
    bool negative = false;
    const std::optional<qint64> paiseTotal = paiseOf(text, negative);
    if (!paiseTotal)
        return {};
    // Tested before the sign is used, so -0.004 gives "Zero" without "Minus ".
    if (*paiseTotal == 0)
        return QStringLiteral("Zero");
    const qint64 rupees = *paiseTotal / 100;
    const int paise = int(*paiseTotal % 100);
    QString out = negative ? QStringLiteral("Minus ") : QString();
    // Below one rupee this adds nothing, so 0.50 gives "and Paise Fifty ".
    out += wholeWords(rupees);
    if (paise > 0)
        out += QStringLiteral("and Paise ") + twoDigitWords(paise);
    return out;
}

} // namespace tarex
