/*
 * Answers from one fixed table which form a mode word opens and with what caption, letter and
 * note. The lookup and the list of words read the same table, so a new entry serves both.
 */
#include "frame/ChooserRoutes.h"

#include <QList>

namespace tarex {

namespace {
using Note = ChooserRoute::Note;

const QList<ChooserRoute>& routes()
{
    // Built on the first call and kept from then on. Words may share a form: TREQENT, TQCENT and
    // AMATENT all lead to TestRequest and differ in caption and letter. An entry that gives no
    // note has Note::None.
    static const QList<ChooserRoute> r = {
        {QStringLiteral("PURENT"), QStringLiteral("PlntPurchaseBill"), {}, {}},
        {QStringLiteral("PURENTG"), QStringLiteral("PlntPurchaseBillGST"), {}, {}},
        {QStringLiteral("PURRETG"), QStringLiteral("PlntPurchaseReturnGST"), {}, {}, Note::Return},
        {QStringLiteral("TRANSOUTG"), QStringLiteral("PlntPurchaseReturnGST"), {}, {}, Note::Transfer},
        {QStringLiteral("RTENT"), QStringLiteral("PlntRetest"), {}, {}},
        {QStringLiteral("BMRENT"), QStringLiteral("BatchEntry"), {}, {}},
        {QStringLiteral("BMRREC"), QStringLiteral("PlntSaleBill"), {}, {}},
        {QStringLiteral("TREQENT"), QStringLiteral("TestRequest"), QStringLiteral("Test Request Generation"), QStringLiteral("T")},
        {QStringLiteral("TQCENT"), QStringLiteral("TestRequest"), QStringLiteral("Test Request QC Entry"), QStringLiteral("Q")},
        {QStringLiteral("AMATENT"), QStringLiteral("TestRequest"), QStringLiteral("Approved Material Stock Transfer"), QStringLiteral("A")},
        {QStringLiteral("TREQENT2018"), QStringLiteral("TestRequest2018"), QStringLiteral("Test Request Generation"), QStringLiteral("T")},
        {QStringLiteral("AMATENT2018"), QStringLiteral("TestRequest2018"), QStringLiteral("Approved Material Stock Transfer"), QStringLiteral("A")},
        {QStringLiteral("STKAPLNT"), QStringLiteral("PlntStockAdjustment"), {}, {}},
        {QStringLiteral("QLBLENT2018"), QStringLiteral("QuaLblPrn"), {}, {}},
        {QStringLiteral("UTLBLENT"), QStringLiteral("UTLblPrn"), {}, {}},
        {QStringLiteral("TSMPENT"), QStringLiteral("SmpCollect"), QStringLiteral("Sample Collection Centre"), QStringLiteral("S")},
        {QStringLiteral("ARENT"), QStringLiteral("AnalyticalTestReport"), QStringLiteral("Analytical Test Report"), {}},
        {QStringLiteral("ARLBLENT"), QStringLiteral("ARLblPrn"), {}, {}},
        {QStringLiteral("PRDENT"), {}, {}, {}}, // known, but names no screen of this program
    };
    return r;
}
} // namespace

std::optional<ChooserRoute> chooserRoute(const QString& modeWord)
{
    // The whole word must match, case included: "PURENT" does not find PURENTG. The first match
    // wins, so a second entry for the same word would never be reached.
    for (const ChooserRoute& r : routes())
        if (r.modeWord == modeWord)
            return r;
    // An unknown word gives no route, while PRDENT gives one with an empty targetForm; a caller
    // has to test for both.
    return std::nullopt;
}

// Keeps the order of the table and includes PRDENT, though it opens nothing.
QStringList chooserModeWords()
{
    QStringList out;
    for (const ChooserRoute& r : routes())
        out.append(r.modeWord);
    return out;
}

} // namespace tarex
