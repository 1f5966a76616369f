#include "reports/ProductLedgerPrn.h"
#include "catalog/Session.h" // formatDate

namespace tarex {

QString ledgerPrintTitle(const QString& materialName, const QDate& from, const QDate& to)
{
    return materialName + QStringLiteral(" - Bin Card From Dt. : ") + formatDate(from) + QStringLiteral(" To Dt. : ")
           + formatDate(to);
}

QList<QStringList> ledgerPrintRows(const QList<LedgerLine>& lines, bool binCard)
{
    // Supplier, batch, purchase, test, assay, A.R. No., date, product, batch no., size, open, in, out, close.
    static const QList<int> ledger{7, 8, 12, 13, 14, 16, 17, 19, 20, 21, 22, 23, 24, 25};
    static const QList<int> bin{6, 7, 11, 12, 13, 15, 16, 18, 19, 20, 21, 22, 23, 24};
    QList<QStringList> out;
    for (const LedgerLine& l : lines) {
        QStringList row;
        for (int c : binCard ? bin : ledger)
            row << l.cells.value(c);
        out << row;
    }
    return out;
}

Report ProductLedgerPrn(const LedgerPrint& p)
{
    Report r;
    r.title = p.title; // the preview's title: "<material> - Bin Card From Dt. : ... To Dt. : ..."
    r.page.orientation = QPageLayout::Landscape;
    r.page.margins = QMarginsF(5, 8, 5, 8);
    r.block(twips(1152), [p](ReportCanvas& c) {
        c.imageFile(twipsBox(432, 0, 576, 576), firmLogoFile());
        // Each line stays in its own band: a long material name makes the title smaller, never a
        // second line over the column headings.
        c.fitText(twipsBox(1080, 0, 14976, 360), p.firmName, 14, true, Qt::AlignHCenter | Qt::AlignVCenter);
        c.fitText(twipsBox(1080, 360, 14976, 288), p.address, 9, false, Qt::AlignHCenter | Qt::AlignVCenter);
        c.fitText(twipsBox(5544, 648, 2304, 288), p.city, 9, false, Qt::AlignRight | Qt::AlignVCenter);
        c.fitWhole(twipsBox(7920, 648, 2376, 288), p.pin, 9, false, Qt::AlignLeft | Qt::AlignVCenter);
        c.fitText(twipsBox(1080, 936, 14976, 216), p.title, 10, true, Qt::AlignHCenter | Qt::AlignVCenter, 5);
    });
    ReportTable t;
    const QList<std::pair<QString, double>> cols{
        {QStringLiteral("Sr."), 648},          {QStringLiteral("Supplier's Name / Manufacture's Name"), 2040},
        {QStringLiteral("Batch"), 1296},       {QStringLiteral("Qty - Purchase"), 1080},
        {QStringLiteral("Qty for Test"), 792}, {QStringLiteral("Assay & Water/L.O.D."), 1080},
        {QStringLiteral("A.R. No."), 1008},    {QStringLiteral("Date"), 864},
        {QStringLiteral("Finish Goods\nProduct Name"), 2040}, {QStringLiteral("Finish Goods\nBatch No."), 1008},
        {QStringLiteral("Finish Goods\nBatch Size"), 936},    {QStringLiteral("Open"), 864},
        {QStringLiteral("In"), 864},           {QStringLiteral("Out"), 864},
        {QStringLiteral("Close"), 864}};
    for (int i = 0; i < cols.size(); ++i) {
        const bool figure = i == 3 || i == 4 || i == 10 || i >= 11;
        // Figures, batch and A.R. numbers and dates are never broken inside.
        const bool whole = figure || i == 0 || i == 2 || i == 6 || i == 7 || i == 9;
        // Open, In, Out and Close are the narrowest figure columns: their quantities, of lakhs at times,
        // stand in the condensed face, so that 1234567.891 reads at 5.5 pt or more on any paper, and a
        // balance of crores, 12345678.901, at 5 pt or more where a printer's margins shrink the page
        // (the two name columns give them the room, and the table fits the paper's width); so does a
        // re-test's A.R. number.
        t.columns << ReportColumn{cols[i].first, twips(cols[i].second), figure ? Qt::AlignRight : Qt::AlignLeft, -1, whole,
                                  i >= 11 || i == 6};
    }
    t.headingFont = reportFont(7, true);
    t.bodyFont = reportFont(7);
    t.minRowHeight = twips(288);
    int sr = 0;
    for (const QStringList& row : p.rows)
        t.addRow(QStringList{QString::number(++sr)} + row);
    r.table(t);
    return r;
}

} // namespace tarex
