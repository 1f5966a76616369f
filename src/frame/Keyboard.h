#pragma once
#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QValidator>
#include <functional>

class QDateEdit;
class QLineEdit;
class QWidget;

namespace tarex {

// Editing colours: the field being edited is white on dark blue; a field at rest black on white.
inline const QColor kEditBack = QColor(0, 64, 128);
inline const QColor kEditText = QColor(Qt::white);
inline const QColor kRestBack = QColor(Qt::white);
inline const QColor kRestText = QColor(Qt::black);
// A manufacturing or expiry month box left with a valid month.
inline const QColor kCheckedMonth = QColor(255, 255, 0);

void focusOn(QWidget* box);   // selects the whole text, then the editing colours
void highlight(QWidget* box); // the editing colours, text not selected (list and combo boxes)
void focusOff(QWidget* box);  // the rest colours
// Any other pair of colours (a screen's own marks, such as a checked month box in yellow).
void setBoxColours(QWidget* box, const QColor& back, const QColor& text);

// Key filters of numeric boxes, as validators: what they refuse never reaches the box, and the
// workstation beeps. Digits only; or digits with one decimal point (at most `decimals` digits after
// it when decimals >= 0). A minus sign is refused by both.
class DigitKeysValidator : public QValidator {
    Q_OBJECT
public:
    // allowPoint false: digits only. maxDecimals < 0: any number of digits after the point.
    explicit DigitKeysValidator(bool allowPoint, int maxDecimals = -1, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

private:
    bool m_point;
    int m_decimals;
};
void digitKeysOnly(QLineEdit* box);
void decimalKeysOnly(QLineEdit* box, int decimals = -1); // -1: as many decimals as typed
// Codes and names: letters turn to upper case as they are typed (or pasted), and the whole box again
// when it is left; with refuseApostrophe an apostrophe never reaches the box (user IDs, passwords).
class UpperKeysValidator : public QValidator {
    Q_OBJECT
public:
    explicit UpperKeysValidator(bool refuseApostrophe, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

private:
    bool m_noApostrophe;
};
void upperCaseKeys(QLineEdit* box, bool refuseApostrophe = false);

// The most characters a box takes, counted as a user sees them and as the stores count them
// (characterCount): a character outside the basic plane (an emoji) is one, not the two halves the
// text keeps it as. What is typed or pasted beyond the limit is cut, as a box's maximum length cuts
// it; text set by the screen is cut the same way. Every length limit of an entry box is set here
// (the box's own maxLength counts halves: it is set to twice the limit and never cuts first).
class CharacterLimit : public QValidator {
    Q_OBJECT
public:
    CharacterLimit(int characters, const QValidator* keys, QObject* parent);
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    int characters() const { return m_characters; }
    void setCharacters(int characters) { m_characters = characters; }
    void setKeys(const QValidator* keys) { m_keys = keys; }

private:
    int m_characters;
    QPointer<const QValidator> m_keys; // the box's key filter, run on what the limit leaves
};
void limitCharacters(QLineEdit* box, int characters);
// The limit limitCharacters set on a box, or 0 when it has none.
int characterLimit(const QLineEdit* box);
// Sets a box's key filter (null: none) without losing its character limit.
void setKeyValidator(QLineEdit* box, QValidator* keys);
// A password box: shows "*", takes at most 8 characters, upper case, never an apostrophe.
void passwordKeys(QLineEdit* box);

// Alt+letter inside `form` presses the form's one visible, enabled button whose caption has that
// mnemonic, or shows its one tab of that mnemonic, once, even where the main window's menu bar has a
// heading of the same letter (which would otherwise make the press only move the focus), and the
// keyboard stays in the form (the menu bar does not take the Alt for one pressed alone). A letter
// several buttons share moves the cursor to the next of them. Enter on a push button of the form that
// has the focus presses it. In a form with tabs, Ctrl+Tab and Ctrl+PgDn show the next tab,
// Ctrl+Shift+Tab and Ctrl+PgUp the one before, inside the main window too. Installed once per form;
// the form's key filter and the main window's opening of a screen both install it.
void pressButtonMnemonics(QWidget* form);

// Where the cursor goes when a screen opens: `chosen` (the field the form gave its cursor to before
// it was shown), else the field of the form that has it now, else the form's own focus child, else
// its first entry box in the tab order; never the form itself. The key filter then highlights it.
void placeOpeningCursor(QWidget* form, QWidget* chosen = nullptr);
// The first enabled, visible entry box of `form` in its tab order (text, number, date or list box
// that takes typing), or null.
QWidget* firstEntryBox(QWidget* form);

// The keyboard convention of every form, in one event filter per form:
//  - Enter (Return or the keypad's Enter) in a field moves to the next field of the tab order, as
//    Tab does, passing over locked boxes; on a button it presses the button. A field may have its own Enter handler: it runs
//    first and the cursor moves on only when it returns true (a check that failed keeps it there).
//  - A text, date or number box entered gets focusOn, a combo box highlight; leaving gives focusOff.
//  - Alt+letter presses the form's button of that mnemonic, or shows its tab; Ctrl+Tab changes tabs
//    (pressButtonMnemonics).
// Read-only boxes, multi-line text and grids are left alone.
class FieldKeys : public QObject {
    Q_OBJECT
public:
    // Attaches the convention to every field now inside `form` (call it once the controls exist;
    // fields added later can be attached one by one). Returns the form's one filter.
    static FieldKeys* install(QWidget* form);
    static FieldKeys* of(QWidget* form); // the filter installed on the form, or nullptr

    void attach(QWidget* field);
    void detach(QWidget* field);
    // Enter in `field` runs `handler`; true moves on, false stays. An empty handler restores moving on.
    void onEnter(QWidget* field, std::function<bool()> handler);
    // Leaves the colours of `field` to the form.
    void keepColours(QWidget* field);
    // A locked box Enter stops in all the same (Enter passes other locked boxes by): one whose screen
    // puts it in the entry order on purpose. Attaches it.
    void stopInLocked(QWidget* lockedBox);

    // Leaving `field` runs `check(now)` once the cursor has landed in its new place `now`, another
    // field of the same window: not when the window itself lost the focus, not when the field has
    // been disabled or hidden meanwhile, and not after cancelPending().
    void onLeave(QWidget* field, std::function<void(QWidget* now)> check);
    // Runs `fn` once the events now under way are done, unless cancelPending() comes first.
    void afterward(std::function<void()> fn);
    // Drops every leave check and afterward() still waiting: the screen was cleared or loaded.
    void cancelPending() { ++m_generation; }

    // Moves the cursor from `from` to the next field of the tab order, as a Tab keystroke would,
    // passing over locked (read-only) boxes as over disabled ones.
    static void moveOn(QWidget* from);
    // Puts the cursor in `target`, an Enter handler's next field; when that box is locked or disabled
    // (a list an analyst may not change), in the next one after it that takes it.
    static void enterInto(QWidget* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FieldKeys(QWidget* form);
    QWidget* fieldOf(QObject* watched) const;

    QPointer<QWidget> m_form;
    QHash<QWidget*, std::function<bool()>> m_enter;
    QHash<QWidget*, std::function<void(QWidget*)>> m_leave;
    int m_generation = 0;
    QHash<QObject*, QWidget*> m_parts; // inner editors (of a date box or an editable combo) -> field
    QList<QWidget*> m_ownColours;
    QSet<QWidget*> m_fields;
};

} // namespace tarex
