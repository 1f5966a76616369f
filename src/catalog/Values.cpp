/*
 * Converts values between the forms shown on screen, the variants read from the catalog and the
 * parameters bound into its statements. Each function works on its arguments alone. boolToBit and
 * boolToRS share truth() for deciding what counts as true, false or neither, and rsToBit turns the
 * R/S form back into a bit.
 */
#include "catalog/Values.h"
#include "platform/Columns.h" // dateValue
#include "platform/DbError.h"

#include <QRegularExpression>

namespace tarex {

QString sqlName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!plain.match(name).hasMatch())
        throw DbError(QStringLiteral("\"%1\" is not a valid table or column name.").arg(name));
    return name;
}

QString variantText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

QDate variantDate(const QVariant& v) { return dateValue(v); }

QString blankIfZero(const QString& text)
{
    // The minus test also blanks the none code "-99". The zeros are compared as text, so "0.00"
    // comes back unchanged.
    if (text.isEmpty() || text == QStringLiteral("0") || text == QStringLiteral("0.000") || text.startsWith(QLatin1Char('-')))
        return {};
    return text;
}

namespace {
// 1 for true, 0 for false, -1 for anything else. Texts count only as exactly "True" and "False".
int truth(const QVariant& v)
{
    // Must come before the Bool test: a null variant of type Bool would otherwise convert to false
    // and give 0.
    if (v.isNull())
        return -1;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    // A number ends up as -1 too: an integer 1 becomes "1", which matches neither word.
    const QString t = v.toString();
    if (t == QStringLiteral("True"))
        return 1;
    if (t == QStringLiteral("False"))
        return 0;
    return -1;
}
} // namespace

QVariant boolToBit(const QVariant& v)
{
    const int t = truth(v);
    return t < 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(t);
}

QString boolToRS(const QVariant& v)
{
    const int t = truth(v);
    return t < 0 ? QString() : (t ? QStringLiteral("R") : QStringLiteral("S"));
}

QVariant rsToBit(const QString& text)
{
    if (text == QStringLiteral("R"))
        return 1;
    if (text == QStringLiteral("S"))
        return 0;
    return QVariant(QMetaType(QMetaType::Int));
}

// "0" stays "0" here, whereas nonZeroOrMinus99 turns 0 into -99.
QString codeOrMinus99(const QString& text) { return text.isEmpty() ? QString::number(kNoneCode) : text; }

int nonZeroOrMinus99(int n) { return n == 0 ? kNoneCode : n; }

QVariant textParam(const QString& s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }

// For 0 the result is empty, leaving nothing between the parentheses of an IN list.
QString paramMarks(qsizetype n) { return QStringList(n, QStringLiteral("?")).join(QStringLiteral(", ")); }

QDate parseShownDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{2})/([0-9]{2})/([1-9][0-9]{3})$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    // Day and month need two digits: "05/03/2024" gives 5 March 2024, "5/3/2024" never gets here.
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QVariant dateParam(const QDate& date) { return date.isValid() ? QVariant(date) : QVariant(QMetaType(QMetaType::QDate)); }

} // namespace tarex
