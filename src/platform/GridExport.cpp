/*
 * Turns a grid of cell texts into an .xlsx workbook through libxlsxwriter. The rows are trimmed
 * and measured first, then title lines, heading rows and data rows go down the sheet in that
 * order, with data texts sorted into blank, number, date or text on the way. That classification
 * drives the cell type, the number format and the column width alike. The workbook is built in a
 * temporary folder and its bytes are put at the wanted path only once it has closed without error.
 * Failures leave as DbError.
 */
#include "platform/GridExport.h"
#include "platform/DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

namespace tarex {

namespace {

// The limits of an .xlsx sheet: rows, columns, and characters in one cell.
constexpr int kMaxSheetRows = 1048576;
constexpr int kMaxSheetColumns = 16384;
constexpr int kMaxCellText = 32767;

// A plain number as the grids show it: optional sign, digits (optionally grouped by commas), decimals.
bool plainNumber(const QString& t, double& value)
{
    // A comma group may have two or three digits, so 12,34,567 passes as well as 1,234,567. Texts
    // such as 1,2 or .5 do not match and stay text.
    static const QRegularExpression re(QStringLiteral("^[-+]?(\\d{1,3}(,\\d{2,3})+|\\d+)(\\.\\d+)?$"));
    if (!re.match(t).hasMatch())
        return false;
    QString digits = t;
    digits.remove(QLatin1Char(','));
    QString whole = digits.section(QLatin1Char('.'), 0, 0);
    if (whole.startsWith(QLatin1Char('-')) || whole.startsWith(QLatin1Char('+')))
        whole.remove(0, 1);
    // The leading-zero rule looks at the digits without their sign and spares decimals: 0012 and
    // -0012 stay text, while 0 and 0.50 are numbers.
    const bool hasDecimals = digits.contains(QLatin1Char('.'));
    if (!hasDecimals && whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        return false; // a code such as 0012
    if (whole.size() > 15)
        return false; // more digits than a spreadsheet number keeps
    bool ok = false;
    value = digits.toDouble(&ok);
    return ok;
}

// Reads dd/MM/yyyy or dd/MM/yy, picked by length. An invalid QDate means the text is no date,
// which the caller must check.
QDate gridDate(const QString& t)
{
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        if (d.isValid())
            return d;
    }
    if (t.size() == 8) {
        // Qt reads a two-digit year as 19yy, so 05/03/24 comes back as 1924 and is moved on to
        // 2024.
        const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yy"));
        if (d.isValid())
            return d.addYears(100); // two-digit years are of this century
    }
    return {};
}

// Packs a colour as 0xRRGGBB, the form libxlsxwriter takes: red 255, green 128, blue 0 gives
// 0xFF8000.
lxw_color_t rgb(const QColor& c) { return lxw_color_t((c.red() << 16) | (c.green() << 8) | c.blue()); }

// Owns the open workbook and hands out its formats. It keeps a reference to the sheet, which must
// outlive it. The file is complete only after close(); the destructor merely releases a workbook
// left open when an exception cuts the writing short, and ignores the result.
class Writer {
public:
    Writer(const GridSheet& s, const QString& file) : sheet(s)
    {
        lxw_workbook_options options{};
        workbook = workbook_new_opt(file.toUtf8().constData(), &options);
        if (!workbook)
            throw DbError(QStringLiteral("The spreadsheet cannot be started."));
        QByteArray name = sheet.sheetName.toUtf8();
        // A name that Excel would not accept (too long, or with characters such as / or ?) is not
        // an error: a null name makes the library pick its default one.
        const bool named = !name.isEmpty() && workbook_validate_sheet_name(workbook, name.constData()) == LXW_NO_ERROR;
        worksheet = workbook_add_worksheet(workbook, named ? name.constData() : nullptr);
    }
    ~Writer()
    {
        if (workbook)
            workbook_close(workbook);
    }

    void close()
    {
        // workbook_close frees the workbook even when it fails, so the member is cleared first;
        // otherwise the destructor would close it a second time.
        lxw_workbook* wb = workbook;
        workbook = nullptr;
        const lxw_error err = workbook_close(wb);
        if (err != LXW_NO_ERROR)
            throw DbError(QString::fromUtf8(lxw_strerror(err)));
    }

    enum class Role { Title, Heading, Body };
    // Returns the format for a role and its variations, made on first use and then shared by the
    // cells that need the same look. The workbook owns the formats, so the pointers are dead after
    // close(). Anything new that changes the look from cell to cell must become part of the key,
    // or cells would get each other's format.
    lxw_format* format(Role role, const QString& numFormat = {}, const QColor& fg = {}, const QColor& bg = {})
    {
        const QString key = QStringLiteral("%1|%2|%3|%4")
                                .arg(int(role))
                                .arg(numFormat, fg.isValid() ? fg.name() : QString(), bg.isValid() ? bg.name() : QString());
        if (lxw_format* f = formats.value(key))
            return f;
        lxw_format* f = workbook_add_format(workbook);
        switch (role) {
        case Role::Title:
            format_set_bold(f);
            format_set_font_color(f, rgb(sheet.accent));
            format_set_align(f, LXW_ALIGN_LEFT);
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            break;
        case Role::Heading:
            format_set_bold(f);
            format_set_font_size(f, 10);
            format_set_font_color(f, LXW_COLOR_WHITE);
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgb(sheet.accent));
            format_set_align(f, LXW_ALIGN_CENTER);
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            format_set_border(f, LXW_BORDER_THIN);
            // With fitted columns the width follows the heading; without them the columns keep
            // their default width, so long headings wrap instead.
            if (!sheet.fitColumns)
                format_set_text_wrap(f);
            break;
        case Role::Body:
            format_set_font_size(f, 10);
            // A cell's text colour counts only together with a background; without one the font
            // keeps its default colour on white.
            if (bg.isValid())
                format_set_font_color(f, rgb(fg.isValid() ? fg : QColor(Qt::black)));
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, bg.isValid() ? rgb(bg) : lxw_color_t(LXW_COLOR_WHITE));
            format_set_border(f, LXW_BORDER_THIN);
            if (!numFormat.isEmpty())
                format_set_num_format(f, numFormat.toUtf8().constData());
            break;
        }
        formats.insert(key, f);
        return f;
    }

    lxw_workbook* workbook = nullptr;
    lxw_worksheet* worksheet = nullptr;

private:
    const GridSheet& sheet;
    QHash<QString, lxw_format*> formats;
};

// libxlsxwriter refuses a string over the limit and would leave the cell unwritten, so longer text
// is cut.
QByteArray cellText(const QString& text) { return text.left(kMaxCellText).toUtf8(); }

// The width in characters of the value as the sheet shows it, which may differ from the grid's
// text: 1,234.50 is shown as 1234.50 and counts 7, and a date counts 8 even when typed with a
// four-digit year.
int displayWidth(const XlsxValue& v)
{
    switch (v.kind) {
    case XlsxValue::Kind::Blank: return 0;
    case XlsxValue::Kind::Date: return 8;
    case XlsxValue::Kind::Number: {
        // The three-decimal test must come first, since that format contains a point too. A number
        // without a format is measured by its own text.
        const int decimals = v.format.contains(QStringLiteral(".000")) ? 3 : v.format.contains(QLatin1Char('.')) ? 2 : -1;
        return decimals >= 0 ? int(QString::number(v.number, 'f', decimals).size()) : int(v.text.trimmed().size());
    }
    case XlsxValue::Kind::Text: {
        int w = 0;
        for (const QString& line : v.text.split(QLatin1Char('\n')))
            w = qMax(w, int(line.size()));
        return w;
    }
    }
    return 0;
}

} // namespace

// Decides by the text alone what a cell becomes. The tests run from date to number, and whatever
// passes neither stays text. The original text is kept untrimmed in the result; only the tests use
// the trimmed one.
XlsxValue classifyCellText(const QString& text)
{
    XlsxValue v;
    v.text = text;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return v;
    v.kind = XlsxValue::Kind::Text;
    const int n = int(t.size());
    // Slashes in the date positions settle the matter: 12/34/56 has no month 34, so it returns as
    // text and is not tried as a number.
    if (n >= 6 && t.at(2) == QLatin1Char('/') && t.at(5) == QLatin1Char('/')) {
        const QDate d = gridDate(t);
        if (d.isValid()) {
            v.kind = XlsxValue::Kind::Date;
            v.date = d;
            v.format = QStringLiteral("dd/mm/yy");
        }
        return v;
    }
    if (n >= 3 && t.at(2) == QLatin1Char('/'))
        return v;
    double number = 0;
    if (!plainNumber(t, number))
        return v;
    v.kind = XlsxValue::Kind::Number;
    v.number = number;
    // The format keeps the decimals the grid showed: 1,234.50 is stored as 1234.5 and would lose
    // its last zero without it. Only two or three decimals get a format; 12.5 and whole numbers go
    // without.
    if (n >= 3 && t.at(n - 3) == QLatin1Char('.'))
        v.format = QStringLiteral("###0.00");
    else if (n >= 4 && t.at(n - 4) == QLatin1Char('.'))
        v.format = QStringLiteral("###0.000");
    return v;
}

void writeGridXlsx(const GridSheet& sheet, const QString& path, const std::function<void(int, int)>& progress)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Always throws, so the code after a failed check does not run and the checks need no return.
    auto fail = [&](const QString& why) {
        throw DbError(QStringLiteral("The spreadsheet %1 cannot be written: %2").arg(shown, why));
    };
    if (path.trimmed().isEmpty())
        throw DbError(QStringLiteral("No file name was given for the spreadsheet."));

    // The grid's trailing empty rows (the grids keep one for the next entry) stay off the sheet.
    QList<XlsxRow> rows = sheet.rows;
    // Bounded by the rows there are, so that the row arithmetic below holds. Heading rows are
    // never trimmed, even when blank.
    const int headingRows = qBound(0, sheet.headingRows, int(rows.size()));
    auto blank = [](const XlsxRow& r) {
        for (const XlsxCell& c : r)
            if (!c.text.trimmed().isEmpty())
                return false;
        return true;
    };
    while (rows.size() > headingRows && blank(rows.last()))
        rows.removeLast();

    int columns = 1;
    for (const XlsxRow& r : rows)
        columns = qMax(columns, int(r.size()));
    const int titles = int(sheet.titleLines.size());
    // Title lines take sheet rows too: with 2 of them, 1,048,574 grid rows still fit.
    if (titles + rows.size() > kMaxSheetRows)
        fail(QStringLiteral("the grid has more rows than a sheet can hold."));
    if (columns > kMaxSheetColumns)
        fail(QStringLiteral("the grid has more columns than a sheet can hold."));
    // A negative setting means the default: the title lines and the first heading row. With 2
    // titles and 3 heading rows that is the top 3 sheet rows.
    const int mergeRows = sheet.mergeRows >= 0 ? sheet.mergeRows : titles + qMin(1, headingRows);

    // Declared before the writer's block, so the workbook is closed before the folder and its
    // content are removed, also when an exception passes through.
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("no temporary folder is available (%1).").arg(work.errorString()));
    const QString temp = work.filePath(QStringLiteral("export.xlsx"));
    {
        Writer w(sheet, temp);
        lxw_worksheet* ws = w.worksheet;
        QList<int> widths(columns, 0);

        // Title lines and heading rows as sheet text, each title line in every column.
        auto sheetText = [&](int r, int c) -> QString {
            if (r < titles)
                return sheet.titleLines.at(r);
            // value() gives an empty cell for a row shorter than the widest one, where at() would
            // be out of range.
            return rows.at(r - titles).value(c).text;
        };
        auto headingFormat = [&](int r) {
            return r < titles ? w.format(Writer::Role::Title) : w.format(Writer::Role::Heading);
        };
        const int headedTop = titles + headingRows;
        for (int r = 0; r < headedTop; ++r) {
            lxw_format* f = headingFormat(r);
            for (int c = 0; c < columns;) {
                // Joins a run of equal, non-empty neighbours into one cell: Sales, Sales, Tax
                // gives a merged pair and a single cell. A title line has the same text in each
                // column, so it spans the whole grid.
                const QString text = sheetText(r, c);
                int end = c;
                if (r < mergeRows && !text.isEmpty())
                    while (end + 1 < columns && sheetText(r, end + 1) == text)
                        ++end;
                const QByteArray utf = cellText(text);
                // The library does not merge a single cell, so a run of one is written plainly. An
                // empty heading is still written as a blank to carry its fill and border.
                if (end > c) {
                    worksheet_merge_range(ws, lxw_row_t(r), lxw_col_t(c), lxw_row_t(r), lxw_col_t(end), utf.constData(), f);
                } else {
                    if (!text.isEmpty())
                        worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), utf.constData(), f);
                    else if (r >= titles)
                        worksheet_write_blank(ws, lxw_row_t(r), lxw_col_t(c), f);
                    // Title lines and merged headings are left out of the widths, or a long title
                    // would stretch one column.
                    if (r >= titles)
                        widths[c] = qMax(widths[c], int(text.size()));
                }
                c = end + 1;
            }
        }

        const int dataRows = int(rows.size()) - headingRows;
        for (int i = 0; i < dataRows; ++i) {
            const XlsxRow& row = rows.at(headingRows + i);
            const lxw_row_t r = lxw_row_t(headedTop + i);
            for (int c = 0; c < columns; ++c) {
                const XlsxCell cell = row.value(c);
                const XlsxValue v = classifyCellText(cell.text);
                // The format depends on the classified value, so classification has to come first.
                lxw_format* f = w.format(Writer::Role::Body, v.format, cell.foreground, cell.background);
                switch (v.kind) {
                case XlsxValue::Kind::Blank:
                    worksheet_write_blank(ws, r, lxw_col_t(c), f);
                    break;
                case XlsxValue::Kind::Text:
                    worksheet_write_string(ws, r, lxw_col_t(c), cellText(v.text).constData(), f);
                    break;
                case XlsxValue::Kind::Number:
                    worksheet_write_number(ws, r, lxw_col_t(c), v.number, f);
                    break;
                case XlsxValue::Kind::Date: {
                    lxw_datetime dt{v.date.year(), v.date.month(), v.date.day(), 0, 0, 0};
                    worksheet_write_datetime(ws, r, lxw_col_t(c), &dt, f);
                    break;
                }
                }
                widths[c] = qMax(widths[c], displayWidth(v));
            }
            // Reported after the row is written, counting data rows only, from 1 up to dataRows.
            if (progress)
                progress(i + 1, dataRows);
        }

        // Two characters of air, within 4 to 100: a longest text of 7 gives 9, an empty column 4.
        if (sheet.fitColumns)
            for (int c = 0; c < columns; ++c)
                worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), qBound(4, widths[c] + 2, 100), nullptr);
        // Keeps the titles and headings in view while the data scrolls.
        if (headedTop > 0)
            worksheet_freeze_panes(ws, lxw_row_t(headedTop), 0);
        worksheet_activate(ws);
        // The library writes the file on closing, so disk errors show up here; they are thrown
        // again with the path the user asked for, not the temporary one.
        try {
            w.close();
        } catch (const DbError& e) {
            fail(e.message());
        }
    }

    QFile built(temp);
    if (!built.open(QIODevice::ReadOnly))
        fail(built.errorString());
    const QByteArray bytes = built.readAll();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        fail(QStringLiteral("its folder cannot be created."));
    // QSaveFile writes beside the target and replaces it only at commit(). A failure before that
    // throws, the unfinished file is dropped, and an earlier spreadsheet at the path stays as it
    // was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        fail(out.errorString());
    if (out.write(bytes) != bytes.size())
        fail(out.errorString());
    if (!out.commit())
        fail(out.errorString());
}

} // namespace tarex
