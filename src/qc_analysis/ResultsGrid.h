#pragma once
#include "qc_analysis/AnalyticalReport.h"
#include "qc_analysis/Specification.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QTableView>

class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarex {

// One row of the results grid: a test of the report's specification and the analyst's observation.
struct ResultRow {
    SpecTest test;
    QString observation;
    QColor band;
    bool groupStart = false; // first row of its heading group (shows the heading text)
    ArRules::Marker marker() const { return ArRules::marker(observation, test.lower, test.upper); }
};

// The rows behind the grid, in the specification's order; the columns are those of the analytical
// report (Sr, SEQ, HOTSr, Heading, test serial, protocol, machine name and code, marker,
// observation, unit, lower, upper, limits, big box, remark and two spare ones). The marker is worked
// out from the row each time it is shown, so it can never be left over from an earlier value.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColSr = 0, ColSeq, ColHeadingSr, ColHeading, ColTestSr, ColProtocol, ColMachineName, ColMachineCode,
        ColMarker, ColObservation, ColUnit, ColLower, ColUpper, ColLimits, ColBigBox, ColRemark, ColSpare1, ColSpare2,
        ColumnCount
    };
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<ResultRow>& rows() const { return m_rows; }
    void setRows(const QList<ResultRow>& rows);
    void setObservation(int row, const QString& value);

private:
    QList<ResultRow> m_rows;
};

// The results grid `DTAGrid`: the tests of a specification, banded by heading, with one observation
// editor shown at a time over the observation cell of the current row. A test's kind decides its
// editor: a big box (`FraTest` with `TxtBBx` and `CmdFTClose`), a list of its default values
// (`CmbValue`) or a line of text (`TxtValue`). Enter stores the value and opens the next row's
// editor; after the last row entryFinished() is emitted. Escape leaves the editor without storing.
// F4 copies the row's limits text into the editor (in the big box it then stores it too), F5 in the
// big box stores it.
class ResultsGrid : public QTableView {
    Q_OBJECT
public:
    explicit ResultsGrid(QWidget* parent = nullptr);

    // Rebuilds the grid from a specification's tests (observations emptied); the band colour goes
    // on from the last banding of this grid.
    void setTests(const QList<SpecTest>& tests);
    // Loads the tests of a specification; false (grid unchanged) when it has none.
    bool loadSpecification(Db& db, const QString& number);
    // Empties the grid.
    void clearRows();
    // Puts stored observations back by the serial of the test they answer; a test that has none is
    // left empty.
    void setObservations(const QHash<int, QString>& byTestSerial);
    // The observations to store: one per row, with its row number (1 upwards) and test serial.
    QList<Observation> observations() const;
    const QList<ResultRow>& rows() const { return m_model.rows(); }
    ResultsModel& resultsModel() { return m_model; }

    // Opens the editor of a row (0-based); the first row's editor opens at the start of entry.
    void openEditor(int row);
    void startEntry() { openEditor(0); }
    void hideEditors();
    // The row whose editor is open, or -1.
    int editingRow() const { return m_editRow; }

    QLineEdit* TxtValue;
    QComboBox* CmbValue;
    QFrame* FraTest;
    QPlainTextEdit* TxtBBx;
    QPushButton* CmdFTClose;

signals:
    void entryFinished();
    void observationEntered(int row);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void store(int row, const QString& value);
    void enter(const QString& value);
    void placeEditor();
    void layOut();

    ResultsModel m_model;
    int m_editRow = -1;
    bool m_lastBandGrey = false; // the colour of the last group banded, carried to the next banding
};

} // namespace tarex
