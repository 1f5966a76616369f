#include "frame/Keyboard.h"
#include "frame/DateBox.h"
#include "platform/Columns.h"

#include <QPointer>
#include <QTimer>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

namespace tarex {

void setBoxColours(QWidget* box, const QColor& back, const QColor& text)
{
    if (!box)
        return;
    QPalette p = box->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Base, back);
        p.setColor(g, QPalette::Window, back);
        p.setColor(g, QPalette::Button, back);
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::ButtonText, text);
    }
    box->setPalette(p);
    if (qobject_cast<QComboBox*>(box))
        box->setAutoFillBackground(true);
}

static void selectAllOf(QWidget* box)
{
    if (auto* le = qobject_cast<QLineEdit*>(box))
        le->selectAll();
    else if (auto* sb = qobject_cast<QAbstractSpinBox*>(box))
        sb->selectAll();
    else if (auto* cb = qobject_cast<QComboBox*>(box); cb && cb->lineEdit())
        cb->lineEdit()->selectAll();
}

void focusOn(QWidget* box)
{
    selectAllOf(box);
    highlight(box);
}

void highlight(QWidget* box) { setBoxColours(box, kEditBack, kEditText); }

void focusOff(QWidget* box) { setBoxColours(box, kRestBack, kRestText); }

// ---- key filters

DigitKeysValidator::DigitKeysValidator(bool allowPoint, int maxDecimals, QObject* parent)
    : QValidator(parent), m_point(allowPoint), m_decimals(maxDecimals)
{
}

QValidator::State DigitKeysValidator::validate(QString& input, int&) const
{
    int points = 0, decimals = 0;
    for (const QChar c : input) {
        if (c == QLatin1Char('.') && m_point) {
            if (++points > 1)
                break;
        } else if (c.isDigit() && c.unicode() < 128) {
            if (points)
                ++decimals;
        } else {
            points = 2; // anything else: refused
            break;
        }
    }
    if (points > 1 || (m_decimals >= 0 && decimals > m_decimals)) {
        QApplication::beep();
        return Invalid;
    }
    return Acceptable;
}

void digitKeysOnly(QLineEdit* box) { setKeyValidator(box, new DigitKeysValidator(false, -1, box)); }

void decimalKeysOnly(QLineEdit* box, int decimals) { setKeyValidator(box, new DigitKeysValidator(true, decimals, box)); }

UpperKeysValidator::UpperKeysValidator(bool refuseApostrophe, QObject* parent)
    : QValidator(parent), m_noApostrophe(refuseApostrophe)
{
}

QValidator::State UpperKeysValidator::validate(QString& input, int& pos) const
{
    if (m_noApostrophe && input.contains(QLatin1Char('\''))) {
        QApplication::beep();
        return Invalid;
    }
    const QString up = input.toUpper();
    if (up != input) {
        pos += int(up.size() - input.size()); // a letter may grow ("\u00DF" -> "SS")
        input = up;
    }
    return Acceptable;
}

void upperCaseKeys(QLineEdit* box, bool refuseApostrophe)
{
    setKeyValidator(box, new UpperKeysValidator(refuseApostrophe, box));
    // Text set by code (a loaded record) is upper-cased too when the box is left.
    QObject::connect(box, &QLineEdit::editingFinished, box, [box] {
        if (box->text() != box->text().toUpper())
            box->setText(box->text().toUpper());
    });
}

void passwordKeys(QLineEdit* box)
{
    box->setEchoMode(QLineEdit::Password);
    limitCharacters(box, 8);
    upperCaseKeys(box, true);
}

CharacterLimit::CharacterLimit(int characters, const QValidator* keys, QObject* parent)
    : QValidator(parent), m_characters(characters), m_keys(keys)
{
}

QValidator::State CharacterLimit::validate(QString& input, int& pos) const
{
    qsizetype over = characterCount(input) - m_characters;
    if (over > 0) {
        // What does not fit is what was just typed or pasted: the characters before the cursor.
        qsizetype from = qBound(qsizetype(0), qsizetype(pos), input.size());
        const qsizetype to = from;
        for (; over > 0 && from > 0; --over)
            from -= from >= 2 && input[from - 1].isLowSurrogate() && input[from - 2].isHighSurrogate() ? 2 : 1;
        input.remove(from, to - from);
        pos = int(from);
        if (over > 0) { // the cursor was at the start: the end gives way
            input = leftCharacters(input, m_characters);
            pos = qMin(pos, int(input.size()));
        }
    }
    return m_keys ? m_keys->validate(input, pos) : Acceptable;
}

void CharacterLimit::fixup(QString& input) const
{
    if (m_keys)
        m_keys->fixup(input);
    input = leftCharacters(input, m_characters);
}

void limitCharacters(QLineEdit* box, int characters)
{
    if (characters <= 0)
        return;
    // Qt counts halves: a limit of n characters never holds more than 2n of them.
    box->setMaxLength(2 * characters);
    if (auto* own = qobject_cast<CharacterLimit*>(const_cast<QValidator*>(box->validator())))
        own->setCharacters(characters);
    else
        box->setValidator(new CharacterLimit(characters, box->validator(), box));
    // What the box holds already is cut as the limit cuts text the screen sets.
    if (characterCount(box->text()) > characters)
        box->setText(leftCharacters(box->text(), characters));
}

int characterLimit(const QLineEdit* box)
{
    const auto* own = qobject_cast<const CharacterLimit*>(box->validator());
    return own ? own->characters() : 0;
}

void setKeyValidator(QLineEdit* box, QValidator* keys)
{
    if (auto* own = qobject_cast<CharacterLimit*>(const_cast<QValidator*>(box->validator()))) {
        own->setKeys(keys);
        return;
    }
    box->setValidator(keys);
}

// ---- Enter and the editing colours

namespace {
const char* const kFilterName = "tarexFieldKeys";

// QWidget::focusNextPrevChild is what a Tab keystroke runs; reached here without sending one.
struct FocusStep : QWidget {
    static bool next(QWidget* w) { return (w->*(&FocusStep::focusNextPrevChild))(true); }
};

bool isEnter(const QKeyEvent* k)
{
    const auto mods = k->modifiers() & ~Qt::KeypadModifier;
    return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
}

bool isField(QWidget* w)
{
    if (auto* le = qobject_cast<QLineEdit*>(w))
        return !le->isReadOnly();
    return qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w);
}

// An editor inside another control (the text part of a date box or of an editable combo, a cell
// editor of a grid): it belongs to its control, not to the form.
bool isInnerPart(QWidget* w, QWidget* form)
{
    for (QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
        if (qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractItemView*>(p))
            return true;
    return false;
}

bool takesColours(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w);
}
} // namespace

// ---- button mnemonics

namespace {
const char* const kMnemonicsName = "tarexButtonMnemonics";

// Waits for the key press that follows an Alt+letter the form took over, swallows it (a text box
// would otherwise type the letter) and does what the letter stands for. Lives for that one key press,
// which goes to the widget that was asked about the shortcut. It watches that widget, not the whole
// program: the menu bar's own watch on the program must see the letter's press too, or it takes the
// Alt as pressed alone and keeps the keyboard when Alt is let go.
class MnemonicPress : public QObject {
public:
    MnemonicPress(std::function<void()> action, int key, QObject* receiver)
        : QObject(receiver), m_action(std::move(action)), m_key(key)
    {
        receiver->installEventFilter(this);
        deleteLater(); // the press comes before the event loop runs again; none came: gone with it
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        watched->removeEventFilter(this);
        if (static_cast<QKeyEvent*>(event)->key() != m_key)
            return false;
        m_action();
        return true;
    }

private:
    std::function<void()> m_action;
    int m_key;
};

// The tab bars of the form whose tabs a user can choose.
QList<QTabBar*> shownTabBars(QWidget* form)
{
    QList<QTabBar*> out;
    for (QTabBar* bar : form->findChildren<QTabBar*>())
        if (bar->isVisible() && bar->isEnabled())
            out << bar;
    return out;
}

bool tabOpen(const QTabBar* bar, int i) { return bar->isTabVisible(i) && bar->isTabEnabled(i); }

// What the pressed Alt+letter stands for in the form: the one visible, enabled button or tab whose
// caption has that mnemonic is pressed or shown; where several buttons share it, the cursor goes to
// the next of them (a second press to the one after), as a window's own mnemonics do. Nothing when
// no control has it, or when a tab shares it.
std::function<void()> mnemonicAction(QWidget* form, const QKeyEvent* k)
{
    if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier || k->key() >= Qt::Key_Escape)
        return {};
    const QKeySequence pressed(QKeyCombination(Qt::AltModifier, Qt::Key(k->key())));
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled() && QKeySequence::mnemonic(b->text()) == pressed)
            buttons << b;
    QPointer<QTabBar> tabBar;
    int tab = -1, tabs = 0;
    for (QTabBar* bar : shownTabBars(form))
        for (int i = 0; i < bar->count(); ++i)
            if (tabOpen(bar, i) && QKeySequence::mnemonic(bar->tabText(i)) == pressed) {
                tabBar = bar;
                tab = i;
                ++tabs;
            }
    if (tabs == 1 && buttons.isEmpty())
        return [tabBar, tab] {
            if (tabBar && tab < tabBar->count() && tabOpen(tabBar, tab))
                tabBar->setCurrentIndex(tab);
        };
    if (tabs > 0 || buttons.isEmpty())
        return {};
    if (buttons.size() == 1) {
        QPointer<QAbstractButton> b = buttons.first();
        return [b] {
            if (b && b->isEnabled() && b->isVisible())
                b->click();
        };
    }
    QList<QPointer<QAbstractButton>> shared(buttons.begin(), buttons.end());
    return [shared] {
        QWidget* now = QApplication::focusWidget();
        qsizetype at = -1;
        for (qsizetype i = 0; i < shared.size(); ++i)
            if (shared[i] == now)
                at = i;
        for (qsizetype step = 1; step <= shared.size(); ++step) {
            QAbstractButton* next = shared[(at + step) % shared.size()];
            if (next && next->isEnabled() && next->isVisible()) {
                next->setFocus(Qt::ShortcutFocusReason);
                return;
            }
        }
    };
}

// Ctrl+Tab and Ctrl+PgDn show the next tab of the form, Ctrl+Shift+Tab and Ctrl+PgUp the one
// before: of the tab widget that holds the cursor, else of the form's first one shown. They are the
// form's own shortcuts, so that the main window's area of child windows does not take them.
void switchTabs(QWidget* form, int step)
{
    QTabWidget* tabs = nullptr;
    for (QWidget* w = QApplication::focusWidget(); w && w != form && !tabs; w = w->parentWidget())
        tabs = qobject_cast<QTabWidget*>(w);
    if (!tabs)
        for (QTabWidget* t : form->findChildren<QTabWidget*>())
            if (!tabs && t->isVisible())
                tabs = t;
    if (!tabs || tabs->count() < 2)
        return;
    QTabBar* bar = tabs->tabBar();
    const int n = tabs->count();
    for (int i = 1; i < n; ++i) {
        const int next = ((tabs->currentIndex() + step * i) % n + n) % n;
        if (tabOpen(bar, next)) {
            tabs->setCurrentIndex(next);
            // The page shown takes the cursor from the page hidden; from outside the tab widget it
            // goes to the page's first box.
            QWidget* page = tabs->currentWidget();
            QWidget* now = QApplication::focusWidget();
            if (page && !tabs->isAncestorOf(now))
                if (QWidget* first = firstEntryBox(page))
                    first->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void addTabKeys(QWidget* form)
{
    const struct {
        QKeySequence keys;
        int step;
    } bindings[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                    {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                    {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                    {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
                    {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    for (const auto& b : bindings) {
        auto* shortcut = new QShortcut(b.keys, form);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, form, [form, step = b.step] { switchTabs(form, step); });
    }
}

// The shortcut map asks the widget with the focus (and its parents up to the window) whether it
// takes the key itself before any shortcut runs; the form answers yes for its own mnemonics.
// Enter on a push button of the form that has the focus presses it (outside a dialog a button takes only Space).
class ButtonMnemonics : public QObject {
public:
    explicit ButtonMnemonics(QWidget* form) : QObject(form), m_form(form)
    {
        setObjectName(QLatin1String(kMnemonicsName));
        form->installEventFilter(this);
    }
    // The form's push buttons as they are now (a screen may add some after it was built), and the
    // keys of its tabs once it has a tab widget.
    void watchButtons()
    {
        for (QPushButton* b : m_form->findChildren<QPushButton*>())
            if (!m_buttons.contains(b)) {
                m_buttons.insert(b);
                b->installEventFilter(this);
                connect(b, &QObject::destroyed, this, [this, b] { m_buttons.remove(b); });
            }
        if (!m_tabKeys && m_form->findChild<QTabWidget*>()) {
            m_tabKeys = true;
            addTabKeys(m_form);
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_form) {
            if (event->type() != QEvent::KeyPress || !isEnter(static_cast<QKeyEvent*>(event)))
                return false;
            auto* b = static_cast<QPushButton*>(watched);
            if (!b->isEnabled() || !b->isVisible())
                return false;
            b->click();
            return true;
        }
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto* k = static_cast<QKeyEvent*>(event);
        std::function<void()> action = mnemonicAction(m_form, k);
        if (!action)
            return false;
        k->accept();
        QObject* receiver = QApplication::focusWidget();
        new MnemonicPress(std::move(action), k->key(), receiver ? receiver : m_form->window());
        return true;
    }

private:
    QWidget* m_form;
    QSet<QObject*> m_buttons;
    bool m_tabKeys = false;
};
} // namespace

void pressButtonMnemonics(QWidget* form)
{
    if (!form)
        return;
    auto* keys = static_cast<ButtonMnemonics*>(form->findChild<QObject*>(QLatin1String(kMnemonicsName), Qt::FindDirectChildrenOnly));
    if (!keys)
        keys = new ButtonMnemonics(form);
    keys->watchButtons();
}

// ---- the cursor of a screen that opens

namespace {
bool takesCursor(QWidget* w, QWidget* form)
{
    return w && w != form && form->isAncestorOf(w) && w->isVisibleTo(form) && w->isEnabled() &&
           w->focusPolicy() != Qt::NoFocus;
}

bool isEntryBox(QWidget* w)
{
    if (auto* le = qobject_cast<QLineEdit*>(w))
        return !le->isReadOnly();
    if (auto* sb = qobject_cast<QAbstractSpinBox*>(w))
        return !sb->isReadOnly();
    if (auto* te = qobject_cast<QTextEdit*>(w))
        return !te->isReadOnly();
    if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        return !pe->isReadOnly();
    return qobject_cast<QComboBox*>(w) != nullptr;
}
} // namespace

QWidget* firstEntryBox(QWidget* form)
{
    if (!form)
        return nullptr;
    QWidget* w = form->nextInFocusChain();
    for (int guard = 0; w && w != form && guard < 10000; ++guard, w = w->nextInFocusChain()) {
        if (!takesCursor(w, form) || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        // The text part of a date box or an editable list stands for its box.
        QWidget* box = w;
        for (QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
            if (qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p))
                box = p;
        bool insideView = false;
        for (QWidget* p = box->parentWidget(); p && p != form; p = p->parentWidget())
            insideView = insideView || qobject_cast<QAbstractItemView*>(p);
        if (!insideView && isEntryBox(box))
            return box;
    }
    return nullptr;
}

void placeOpeningCursor(QWidget* form, QWidget* chosen)
{
    if (!form)
        return;
    QWidget* now = QApplication::focusWidget();
    QWidget* target = nullptr;
    for (QWidget* w : {chosen, now, form->focusWidget()})
        if (!target && takesCursor(w, form))
            target = w;
    if (!target)
        target = firstEntryBox(form);
    if (target && target != now)
        target->setFocus(Qt::OtherFocusReason);
}

FieldKeys::FieldKeys(QWidget* form) : QObject(form), m_form(form)
{
    setObjectName(QLatin1String(kFilterName));
    pressButtonMnemonics(form);
}

FieldKeys* FieldKeys::of(QWidget* form)
{
    return form ? form->findChild<FieldKeys*>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly) : nullptr;
}

FieldKeys* FieldKeys::install(QWidget* form)
{
    FieldKeys* keys = of(form);
    if (!keys)
        keys = new FieldKeys(form);
    for (QWidget* w : form->findChildren<QWidget*>())
        if (isField(w) && !isInnerPart(w, form))
            keys->attach(w);
    return keys;
}

namespace {

// A single-line box takes a tab or other control character typed or pasted into it (a cell copied
// from a spreadsheet) as one blank, as it is printed.
void takeBlanksForControls(QLineEdit* box)
{
    QObject::connect(box, &QLineEdit::textEdited, box, [box](const QString& text) {
        QString blanks = text;
        for (QChar& ch : blanks)
            if (ch.category() == QChar::Other_Control)
                ch = QLatin1Char(' ');
        if (blanks == text)
            return;
        const int at = box->cursorPosition();
        box->setText(blanks);
        box->setCursorPosition(at);
    });
}

} // namespace

void FieldKeys::attach(QWidget* field)
{
    if (!field || m_fields.contains(field))
        return;
    m_fields.insert(field);
    field->installEventFilter(this);
    if (auto* date = qobject_cast<QDateEdit*>(field))
        takeTypedDates(date);
    if (auto* box = qobject_cast<QLineEdit*>(field))
        takeBlanksForControls(box);
    else if (auto* cb = qobject_cast<QComboBox*>(field); cb && cb->lineEdit())
        takeBlanksForControls(cb->lineEdit());
    QList<QWidget*> parts;
    if (auto* sb = qobject_cast<QAbstractSpinBox*>(field))
        parts = sb->findChildren<QWidget*>();
    else if (auto* cb = qobject_cast<QComboBox*>(field); cb && cb->lineEdit())
        parts << cb->lineEdit();
    for (QWidget* p : parts) {
        if (m_parts.contains(p))
            continue;
        p->installEventFilter(this);
        m_parts.insert(p, field);
    }
    connect(field, &QObject::destroyed, this, [this, field] {
        m_fields.remove(field);
        m_enter.remove(field);
        m_leave.remove(field);
        m_ownColours.removeAll(field);
        for (auto it = m_parts.begin(); it != m_parts.end();)
            it = it.value() == field ? m_parts.erase(it) : std::next(it);
    });
}

void FieldKeys::detach(QWidget* field)
{
    m_fields.remove(field);
    field->removeEventFilter(this);
    for (auto it = m_parts.begin(); it != m_parts.end();) {
        if (it.value() == field) {
            it.key()->removeEventFilter(this);
            it = m_parts.erase(it);
        } else {
            ++it;
        }
    }
    m_enter.remove(field);
}

void FieldKeys::onEnter(QWidget* field, std::function<bool()> handler)
{
    if (handler)
        m_enter.insert(field, std::move(handler));
    else
        m_enter.remove(field);
}

void FieldKeys::onLeave(QWidget* field, std::function<void(QWidget*)> check)
{
    attach(field);
    if (check)
        m_leave.insert(field, std::move(check));
    else
        m_leave.remove(field);
}

void FieldKeys::afterward(std::function<void()> fn)
{
    const int generation = m_generation;
    QTimer::singleShot(0, this, [this, generation, fn = std::move(fn)] {
        if (generation == m_generation)
            fn();
    });
}

void FieldKeys::keepColours(QWidget* field)
{
    if (!m_ownColours.contains(field))
        m_ownColours.append(field);
}

namespace {
// The box a widget of the focus chain stands for: the text part of a date box or an editable list
// stands for its box.
QWidget* boxOf(QWidget* w)
{
    QWidget* box = w;
    for (QWidget* p = w ? w->parentWidget() : nullptr; p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p))
            box = p;
    return box;
}

const char* const kEnterStopsName = "tarexEnterStopsInLocked";

// A box the user cannot change: Enter passes it by (a disabled one never takes the cursor at all),
// unless its screen asked Enter to stop in it.
bool isLocked(QWidget* box)
{
    if (box->property(kEnterStopsName).toBool())
        return false;
    if (auto* le = qobject_cast<QLineEdit*>(box))
        return le->isReadOnly();
    if (auto* sb = qobject_cast<QAbstractSpinBox*>(box))
        return sb->isReadOnly();
    return false;
}

// Whether Enter may put the cursor in `box`: enabled, shown, reached by Tab and not locked.
bool takesEnter(QWidget* box)
{
    return box && box->isEnabled() && box->isVisible() && (box->focusPolicy() & Qt::TabFocus) && !isLocked(box);
}
} // namespace

void FieldKeys::stopInLocked(QWidget* lockedBox)
{
    if (!lockedBox)
        return;
    lockedBox->setProperty(kEnterStopsName, true);
    attach(lockedBox);
}

void FieldKeys::moveOn(QWidget* from)
{
    if (!from)
        return;
    if (QApplication::focusWidget() != from && !from->isAncestorOf(QApplication::focusWidget()))
        from->setFocus(Qt::OtherFocusReason);
    // Asked of the container, so a control that steps within itself on Tab (the sections of a date
    // box) is left as a whole; the container moves on from the control that has the focus. A locked
    // box the step lands in is stepped over in turn, up to the box it started from.
    for (int guard = 0; guard < 200; ++guard) {
        QWidget* at = QApplication::focusWidget();
        QWidget* container = at ? at->parentWidget() : from->parentWidget();
        while (container && (qobject_cast<QAbstractSpinBox*>(container) || qobject_cast<QComboBox*>(container)))
            container = container->parentWidget();
        FocusStep::next(container ? container : (at ? at : from));
        QWidget* now = boxOf(QApplication::focusWidget());
        if (!now || now == from || now == at || !isLocked(now))
            return;
    }
}

void FieldKeys::enterInto(QWidget* target)
{
    if (!target)
        return;
    if (takesEnter(target)) {
        target->setFocus(Qt::TabFocusReason);
        return;
    }
    // Locked or disabled: the next box after it in the tab order that takes the cursor.
    QWidget* w = target->nextInFocusChain();
    for (int guard = 0; w && w != target && guard < 10000; ++guard, w = w->nextInFocusChain()) {
        QWidget* box = boxOf(w);
        if (box != target && box->window() == target->window() && !target->isAncestorOf(box) && takesEnter(box)) {
            box->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

QWidget* FieldKeys::fieldOf(QObject* watched) const
{
    if (auto it = m_parts.constFind(watched); it != m_parts.constEnd())
        return it.value();
    return qobject_cast<QWidget*>(watched);
}

bool FieldKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::FocusIn && type != QEvent::FocusOut)
        return false;
    QWidget* field = fieldOf(watched);
    if (!field)
        return false;

    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isEnter(key) || !field->isEnabled())
            return false;
        if (auto* cb = qobject_cast<QComboBox*>(field); cb && cb->view() && cb->view()->isVisible())
            return false; // Enter chooses in the open list
        if (qobject_cast<QPushButton*>(field)) {
            static_cast<QPushButton*>(field)->click();
            return true;
        }
        // A box with its own Enter: the typed value is committed first (a date box reads its text).
        if (auto* sb = qobject_cast<QAbstractSpinBox*>(field))
            sb->interpretText();
        const auto handler = m_enter.value(field);
        const bool goOn = handler ? handler() : true;
        if (goOn) {
            QWidget* now = QApplication::focusWidget();
            if (now == field || (now && field->isAncestorOf(now)) || (now && m_parts.value(now) == field))
                moveOn(field);
        }
        return true;
    }

    if (type == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const auto check = m_leave.value(field);
        if (check && watched == field && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            QPointer<QWidget> box(field);
            afterward([box, check] {
                if (!box || !box->isEnabled() || !box->isVisible())
                    return;
                QWidget* now = QApplication::focusWidget();
                if (!now || now == box || box->isAncestorOf(now) || now->window() != box->window())
                    return;
                check(now);
            });
        }
    }
    if (!takesColours(field) || m_ownColours.contains(field))
        return false;
    if (type == QEvent::FocusIn) {
        // Let the box take the focus its own way first (a masked box puts its cursor on the first
        // blank), then select its text and colour it.
        static_cast<QObject*>(watched)->event(event);
        // A list box is coloured; one that takes typing has its text selected too, so that what is
        // typed replaces it.
        if (auto* cb = qobject_cast<QComboBox*>(field); cb && !cb->isEditable())
            highlight(field);
        else
            focusOn(field);
        return true;
    }
    focusOff(field);
    return false;
}

} // namespace tarex
