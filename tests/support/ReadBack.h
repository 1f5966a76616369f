#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace tarex::test {

// Reading written files back the way a person's tools would: PDF text through pdftotext (one entry per
// page), the words of a PDF with their boxes in points, its pages as pictures, and one entry of a zip file (an .xlsx part).
// Each fails the running test with the tool's message when the tool cannot read the file.
QStringList pdfPages(const QString& pdf);
struct PdfWord {
    int page = 0; // from 0
    QString text;
    QRectF box;   // points from the page's top left corner
};
QList<PdfWord> pdfWords(const QString& pdf);
// Every page of a PDF as printed on paper, through pdftoppm at `dpi` dots per inch, in grey.
QList<QImage> pdfImages(const QString& pdf, int dpi);
QByteArray zipEntry(const QString& zip, const QString& entry);

} // namespace tarex::test
