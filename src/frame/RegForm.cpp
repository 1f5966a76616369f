/*
 * Shows the list of firms in one shared dialog and, once a choice is made, hands control back to
 * the start routine. Building the form fills the grid from the registry; Enter and double clicks
 * lead to chooseRow(), Escape to escape(), and both end in finish(), which acts once per form. The
 * kept rows and the grid rows share their indexes, so the grid must stay unsorted.
 */
#include "frame/RegForm.h"
#include "frame/ProgramStart.h"
#include "frame/Messages.h"
#include "catalog/Session.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarex {

namespace {
// Becomes null by itself when the form is deleted, so a closed form is not handed out again.
QPointer<RegForm> g_regForm;
enum Col { ColSrNo, ColCAA, ColName, ColFActFirst, ColDefault, ColCount };
} // namespace

RegForm::RegForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("RegForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(session().appTitle);
    resize(520, 320);
    LblHead = new QLabel(QStringLiteral("Tarex ERP - Material Management"), this);
    LblHead->setObjectName(QStringLiteral("LblHead"));
    LblHead->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: bold; color: #203864;"));
    RegGrid = new QTableWidget(0, ColCount, this);
    RegGrid->setObjectName(QStringLiteral("RegGrid"));
    RegGrid->setHorizontalHeaderLabels({QStringLiteral("SrNo"), QString(), QStringLiteral("Firm Name"), QString(),
                                        QStringLiteral("Default")});
    RegGrid->setColumnHidden(ColSrNo, true);
    RegGrid->setColumnHidden(ColFActFirst, true);
    RegGrid->setColumnWidth(ColCAA, 50);
    RegGrid->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    RegGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    RegGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    RegGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RegGrid->verticalHeader()->hide();
    RegGrid->installEventFilter(this);
    connect(RegGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { chooseRow(row); });
    auto* box = new QVBoxLayout(this);
    box->addWidget(LblHead, 0, Qt::AlignHCenter);
    box->addWidget(RegGrid);
    load();
}

RegForm* RegForm::current() { return g_regForm; }

RegForm* RegForm::showFirmList()
{
    if (!g_regForm)
        g_regForm = new RegForm;
    // With 1920 by 1040 pixels available from the origin and a form of 520 by 320, the centres are
    // (959, 519) and (259, 159), which puts the corner at (700, 360).
    if (QScreen* scr = QGuiApplication::primaryScreen())
        g_regForm->move(scr->availableGeometry().center() - g_regForm->rect().center());
    // Modality must be set before show(), as Qt ignores a change on a visible window.
    g_regForm->setModal(true);
    g_regForm->show();
    g_regForm->raise();
    g_regForm->activateWindow();
    g_regForm->RegGrid->setFocus();
    return g_regForm;
}

void RegForm::closeFirmList()
{
    if (g_regForm) {
        // Marked first, so that a later finish() on this form returns at once and does not run the
        // start routine.
        g_regForm->m_finished = true;
        g_regForm->close();
    }
}

void RegForm::load()
{
    try {
        m_rows = firmList(session().registry());
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The firm list cannot be read.\n%1").arg(e.message()), this);
        // With no rows kept, the grid shows just its empty row, and choosing that ends in
        // finish(false).
        m_rows.clear();
    }
    RegGrid->setRowCount(m_rows.size() + 1); // always ends with one empty row
    int selected = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        const FirmListRow& r = m_rows.at(i);
        // The last character of the text is the default mark and the first goes to a hidden
        // column: "NY" gives "Y" here and "N" there. If several rows carry "Y", the first is
        // selected.
        const QString mark = r.fact.right(1);
        RegGrid->setItem(i, ColSrNo, new QTableWidgetItem(QString::number(r.srNo)));
        RegGrid->setItem(i, ColCAA, new QTableWidgetItem(r.siteCode));
        RegGrid->setItem(i, ColName, new QTableWidgetItem(r.firmName));
        RegGrid->setItem(i, ColFActFirst, new QTableWidgetItem(r.fact.left(1)));
        RegGrid->setItem(i, ColDefault, new QTableWidgetItem(mark));
        if (mark == QStringLiteral("Y") && selected < 0)
            selected = i;
    }
    for (int c = 0; c < ColCount; ++c)
        RegGrid->setItem(m_rows.size(), c, new QTableWidgetItem(QString()));
    if (selected >= 0) {
        RegGrid->selectRow(selected);
        RegGrid->scrollToItem(RegGrid->item(selected, ColName), QAbstractItemView::PositionAtTop);
    }
}

void RegForm::chooseRow(int row)
{
    // With three firms the grid has rows 0 to 3; row 3, or -1 when no row is current, skips the
    // start routine.
    if (row < 0 || row >= m_rows.size()) {
        finish(false);
        return;
    }
    for (int i = 0; i < m_rows.size(); ++i)
        RegGrid->item(i, ColDefault)->setText(i == row ? QStringLiteral("Y") : QStringLiteral("N"));
    try {
        chooseDefaultFirm(session().registry(), m_rows, m_rows.at(row).srNo);
    } catch (const DbError& e) {
        Msg::error(QStringLiteral("The default firm cannot be changed.\n%1").arg(e.message()), this);
        // The form stays open after a failed write, so finish() can still run later.
        return;
    }
    finish(true);
}

void RegForm::escape() { finish(true); }

void RegForm::finish(bool runMain)
{
    if (m_finished)
        return;
    m_finished = true;
    hide();
    // Let go before the start routine runs, so that a call to showFirmList() from there builds a
    // new form instead of reusing this one.
    if (g_regForm == this)
        g_regForm = nullptr;
    const bool shown = runMain && runStartRoutine();
    close();
    if (!shown)
        quitWhenNoWindowLeft();
}

bool RegForm::eventFilter(QObject* watched, QEvent* event)
{
    // Keys are taken before the grid handles them; returning true keeps them from going further.
    if (watched == RegGrid && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            chooseRow(RegGrid->currentRow());
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            escape();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog's own handler is not called, so Escape cannot reject the dialog without passing through
// finish().
void RegForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        escape();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        chooseRow(RegGrid->currentRow());
        return;
    }
}

} // namespace tarex
