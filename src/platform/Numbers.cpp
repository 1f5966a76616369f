#include "platform/Numbers.h"

#include <QRegularExpression>
#include <cmath>

namespace tarex {

double normalised(double v)
{
    if (!std::isfinite(v))
        return 0;
    return QString::number(v, 'g', 15).toDouble();
}

double roundHalfAway(double v, int decimals)
{
    const double p = std::pow(10.0, decimals);
    const double scaled = normalised(normalised(v) * p);
    const double r = std::round(scaled) / p; // std::round rounds half away from zero
    return r == 0 ? 0.0 : r;                  // no "-0.00"
}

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

QString fixed(double v, int decimals) { return QString::number(roundHalfAway(v, decimals), 'f', decimals); }

QString fixedTrimmed(double v, int minDecimals, int maxDecimals)
{
    QString s = fixed(v, maxDecimals);
    int drop = 0;
    while (drop < maxDecimals - minDecimals && s.at(s.size() - 1 - drop) == QLatin1Char('0'))
        ++drop;
    s.chop(drop);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

} // namespace tarex
