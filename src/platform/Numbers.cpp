/*
 * Rounds figures to decimals half away from zero, writes them as text and checks input against
 * bounds. Rounding first tries whole units in integer arithmetic; a figure too near a half, too
 * large or with other than 0 to 3 decimals goes through a 15-digit text instead. The trimmed and
 * picture forms build on the fixed-decimal text, so they round alike. The checks return a message,
 * empty when the figure passes.
 */
#include "platform/Numbers.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tarex {

// Going through 15 significant digits drops binary noise: 100.49999999999999 becomes 100.5.
// Infinite and not-a-number values become 0.
double normalised(double v)
{
    if (!std::isfinite(v))
        return 0;
    return QString::number(v, 'g', 15).toDouble();
}

// False means undecided, with units left untouched, and the caller must take the slower way. Floor
// makes the part non-negative for negative figures too: -1.27 to one decimal gives -12.7, whole
// -13, part 0.3, so -13 units.
bool roundedUnits(double v, int decimals, qint64& units)
{
    static constexpr double kScale[] = {1, 10, 100, 1000};
    if (decimals < 0 || decimals > 3)
        return false;
    const double y = v * kScale[decimals];
    if (!(std::fabs(y) < 1e15)) // too large, infinite or not a number
        return false;
    // The 15 digits move a figure by far less than this margin from a half.
    const double whole = std::floor(y), part = y - whole;
    // The margin grows with the figure; from 5e11 units on it covers every part, so those are
    // always left undecided.
    if (std::fabs(part - 0.5) <= 1e-12 * std::max(1.0, std::fabs(y)))
        return false;
    units = qint64(whole) + (part > 0.5 ? 1 : 0);
    return true;
}

double roundHalfAway(double v, int decimals)
{
    // The usual figure, beyond doubt, without reading it through a text twice.
    static constexpr double kScale[] = {1, 10, 100, 1000};
    if (qint64 units = 0; roundedUnits(v, decimals, units))
        return double(units) / kScale[decimals];
    // 1.005 to 2 decimals: times 100 is 100.49999999999999, normalised 100.5, rounded 101, so
    // 1.01.
    const double p = std::pow(10.0, decimals);
    const double scaled = normalised(normalised(v) * p);
    const double r = std::round(scaled) / p; // std::round rounds half away from zero
    return r == 0 ? 0.0 : r;                  // no "-0.00"
}

// Reads what stands at the start and ignores the rest: "3.5 kg" gives 3.5, "12,5" gives 12, and no
// number gives 0.
double leadingNumber(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?(\\d+(\\.\\d*)?|\\.\\d+))"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

QString nonFiniteMessage(std::initializer_list<std::pair<const char*, double>> figures)
{
    for (const auto& [name, value] : figures)
        if (!std::isfinite(value))
            return QStringLiteral("%1 is not a valid number.").arg(QLatin1String(name));
    return {};
}

QString figureFault(const QString& field, double value, double max)
{
    // Must come first: not-a-number would pass both comparisons below.
    if (!std::isfinite(value))
        return QStringLiteral("%1 is not a valid number.").arg(field);
    if (value > max)
        return QStringLiteral("%1 may be at most %2 (%3 given).").arg(field, fixedTrimmed(max, 0, 3), QString::number(value));
    if (value < -max)
        return QStringLiteral("%1 may be at least -%2 (%3 given).").arg(field, fixedTrimmed(max, 0, 3), QString::number(value));
    return {};
}

QString figuresFault(std::initializer_list<BoundedFigure> figures)
{
    for (const BoundedFigure& f : figures)
        if (QString fault = figureFault(QLatin1String(f.name), f.value, f.max); !fault.isEmpty())
            return fault;
    return {};
}

QString fixed(double v, int decimals)
{
    // A figure rounded beyond doubt is written from its whole units, as the text of their double
    // would read (the reports write thousands of these); any other through that text.
    qint64 units = 0;
    if (!roundedUnits(v, decimals, units))
        return QString::number(roundHalfAway(v, decimals), 'f', decimals);
    char digits[24];
    int at = sizeof digits;
    quint64 rest = units < 0 ? quint64(-units) : quint64(units);
    // Runs at least decimals + 1 times, which supplies the leading zeros: 5 units with 2 decimals
    // give "0.05".
    for (int written = 0; written <= decimals || rest > 0; ++written) {
        if (written == decimals && decimals > 0)
            digits[--at] = '.';
        digits[--at] = char('0' + rest % 10);
        rest /= 10;
    }
    if (units < 0)
        digits[--at] = '-';
    return QString::fromLatin1(digits + at, qsizetype(sizeof digits) - at);
}

QString fixedTrimmed(double v, int minDecimals, int maxDecimals)
{
    QString s = fixed(v, maxDecimals);
    int drop = 0;
    // The limit keeps the zeros of the whole part: 100 with no decimals stays "100".
    while (drop < maxDecimals - minDecimals && s.at(s.size() - 1 - drop) == QLatin1Char('0'))
        ++drop;
    s.chop(drop);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

// A "0" in the picture forces a digit, any other place shows one only when needed: 2.5 in "#0.0#"
// gives "2.5".
QString pictureNumber(double v, const QString& picture)
{
    const int point = int(picture.indexOf(QLatin1Char('.')));
    const QString whole = point < 0 ? picture : picture.left(point);
    const QString places = point < 0 ? QString() : picture.mid(point + 1);
    const QString digits = fixed(roundHalfAway(v, int(places.size())), int(places.size()));
    const bool negative = digits.startsWith(QLatin1Char('-'));
    const QString body = negative ? digits.mid(1) : digits;
    const int dot = int(body.indexOf(QLatin1Char('.')));
    QString intPart = dot < 0 ? body : body.left(dot);
    const QString decimals = dot < 0 ? QString() : body.mid(dot + 1);
    // The whole part: no leading zeros, but at least as many digits as the picture has "0" places.
    const int minWhole = int(whole.count(QLatin1Char('0')));
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    // Without a "0" before the point, 0.5 in "#.##" gives ".5".
    if (intPart == QLatin1String("0") && minWhole == 0)
        intPart.clear();
    intPart = intPart.rightJustified(minWhole, QLatin1Char('0'));
    QString frac;
    for (int i = 0; i < places.size(); ++i) {
        // True when only zeros remain from this place on.
        const bool trailing = decimals.mid(i).count(QLatin1Char('0')) == decimals.size() - i;
        if (places[i] == QLatin1Char('0') || !trailing)
            frac += decimals[i];
    }
    QString out = intPart;
    if (point >= 0)
        out += QLatin1Char('.') + frac;
    const bool zero = !out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative && !zero ? QLatin1Char('-') + out : out;
}

} // namespace tarex
