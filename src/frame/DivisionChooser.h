#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

class QGroupBox;
class QLabel;
class QListWidget;
class QTimer;

namespace tarex {

// Where a mode word of the division chooser leads.
struct ChooserRoute {
    QString modeWord;
    QString targetForm;   // empty: the word is known but opens nothing here
    QString caption;      // window caption and heading LblHead set on the target (empty: none)
    QString modeLetter;   // the chooser's tag handed to the target (empty: none)
    enum class Note { None, Return, Transfer } note = Note::None;
};
std::optional<ChooserRoute> chooserRoute(const QString& modeWord);
QStringList chooserModeWords();

// The division lines of the chooser: "DivCD-Divnm" for each MstDiv row, each followed by an empty line.
QStringList divisionLines();

// The division chooser: the user picks a division and the screen of the mode word opens with it.
class PlntEnt : public QDialog {
    Q_OBJECT
public:
    explicit PlntEnt(const QString& modeWord, QWidget* parent = nullptr);

    // What a menu item does: a firm fixed to one division opens the target at once; otherwise the
    // chooser is shown (modal unless `modal` is false, which tests use).
    static PlntEnt* open(const QString& modeWord, QWidget* parent = nullptr, bool modal = true);

    // Enter on the selected line of the list.
    void dispatchSelected();
    // The automatic pick of a firm fixed to one division; false when no line begins with it.
    bool autoPick(const QString& divCd);
    QString modeLetter() const { return property("tag").toString(); }

    QGroupBox* FraSDivCD;
    QListWidget* LstDivCD;
    QLabel* LblDivCD;
    QTimer* Timer1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dispatch(const QString& line);
};

} // namespace tarex
