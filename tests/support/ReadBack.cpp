/*
 * Runs command line tools on a written file and turns their output into values a test can compare.
 * The readers share run(), which records a test failure and returns nothing when a tool does not
 * succeed. It does not throw, so the reader goes on with empty output and its caller gets an empty
 * result.
 */
#include "ReadBack.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

namespace tarex::test {

namespace {
QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // The wait also fails when the program could not be started; there is no error output then,
    // which is why errorString() is added to the message.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("%1 %2 failed: %3")
                                    .arg(program, args.join(QLatin1Char(' ')),
                                         QString::fromUtf8(p.readAllStandardError()) + p.errorString())),
                     __FILE__, __LINE__);
        return {};
    }
    return p.readAllStandardOutput();
}
} // namespace

QStringList pdfPages(const QString& pdf)
{
    QStringList pages = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}))
                            .split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so two pages split into three pieces, the last
    // one empty. Only that one piece is dropped, and a blank last page before it still counts.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QList<PdfWord> pdfWords(const QString& pdf)
{
    const QString html = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    static const QRegularExpression pageRe(QStringLiteral("<page "));
    static const QRegularExpression wordRe(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    const QStringList pages = html.split(pageRe);
    // Piece 0 is what stands before the first page tag, so piece 1 is page 0.
    for (int p = 1; p < pages.size(); ++p) {
        auto it = wordRe.globalMatch(pages[p]);
        while (it.hasNext()) {
            const auto m = it.next();
            const double x1 = m.captured(1).toDouble(), y1 = m.captured(2).toDouble();
            words.append({p - 1, m.captured(5), QRectF(x1, y1, m.captured(3).toDouble() - x1, m.captured(4).toDouble() - y1)});
        }
    }
    return words;
}

QList<QImage> pdfImages(const QString& pdf, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi), pdf, prefix});
    QStringList files = QDir(dir.path()).entryList({QStringLiteral("page-*.pgm")}, QDir::Files, QDir::Name);
    // Numbered with as many digits as the last page needs, so that the names sort in page order.
    QList<QImage> pages;
    // Each picture is loaded into memory here, before the temporary folder is deleted on return.
    for (const QString& f : files)
        pages << QImage(dir.filePath(f));
    return pages;
}

QByteArray zipEntry(const QString& zip, const QString& entry)
{
    return run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
}

} // namespace tarex::test
