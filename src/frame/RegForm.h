#pragma once
#include "catalog/FirmRegistry.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace tarex {

// The firm list: Enter or a double click makes the firm the default and starts again; Escape starts
// again unchanged.
class RegForm : public QDialog {
    Q_OBJECT
public:
    explicit RegForm(QWidget* parent = nullptr);

    static RegForm* showFirmList();
    static void closeFirmList();
    static RegForm* current();

    void load();
    // Enter on a grid row (0 is the first firm). Rows outside the firm rows change nothing.
    void chooseRow(int row);
    void escape();

    QLabel* LblHead;
    QTableWidget* RegGrid;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(bool runMain);
    QList<FirmListRow> m_rows;
    bool m_finished = false;
};

} // namespace tarex
