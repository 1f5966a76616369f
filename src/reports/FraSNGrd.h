#pragma once
#include "reports/StockStatements.h"

#include <QGroupBox>
#include <QPointer>
#include <functional>

class QLineEdit;

namespace tarex {

class LookupGrid;

// The product range picker of the stock report screens: F1 in the From or To material box opens the
// frame "Selection of Product" with the active materials of the screen's division range; the taken
// row's code goes into both boxes (from the From box) or into the To box. The frame floats over the
// screen at the From box's left edge and stays hidden until F1 finds materials.
//
//   FraSNGrd* picker = new FraSNGrd(ProductPickerKind::Statement, TxtFICode, TxtTICode, CmdShow, this);
//   picker->divisionRange = [this] { return completedDivisions(); }; // the screen's lists, completed
class FraSNGrd : public QGroupBox {
    Q_OBJECT
public:
    FraSNGrd(ProductPickerKind kind, QLineEdit* fromBox, QLineEdit* toBox, QWidget* showButton, QWidget* form);

    // The screen's division range (the screen completes its lists first); unset: every division.
    std::function<std::pair<QString, QString>()> divisionRange;

    // F1 in a range box: fills the list in code order; the frame shows when materials are found.
    void openFrom(QLineEdit* box);
    // "FP" when opened from the From box, "TP" from the To box ("" before).
    QString marker() const { return m_marker; }

    QLineEdit* TxtICode = nullptr;
    QLineEdit* TxtIName = nullptr;
    LookupGrid* IGrid = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    ProductPickerKind m_kind;
    QPointer<QLineEdit> m_from, m_to;
    QPointer<QWidget> m_show;
    QString m_marker;
};

} // namespace tarex
