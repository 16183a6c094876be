#pragma once

#include "gui/widgets/rolllist.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRegularExpressionValidator>
#include <QStringList>

#include <functional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;
class QLineEdit;

namespace gui {

// What both windows share: twips, fonts, colours, the hidden code lists and the
// helpers that set a list's position and then run its Click handler.

namespace widgets {

// Twips to pixels: 15 twips per pixel at 96 dots per inch (Qt scales for the screen).
int tw(int twips);
QRect twRect(int left, int top, int width, int height);

// The nearest installed fonts for the window's typefaces; Arabic glyphs come from
// the font fallback (Noto) where the family has none.
QFont arialBold12();
QFont tahoma1425();
QFont msSansSerif975();

const QColor kTeal(0, 64, 64);
const QColor kWindowGrey(224, 224, 224);
const QColor kPictureGrey(192, 192, 192);

// Makes the widget's font smaller, where needed, until text fits its width less
// reserve pixels: the Arabic fallback fonts are wider than the typefaces the window
// was drawn for, and a clipped caption cannot be read.
void fitText(QWidget *widget, const QString &text, int reserve);
// The font, or the same font smaller (down to 7 points), in which text fits room pixels;
// the smallest when none does. A size once found for the same text, room, font and
// screen is taken again without measuring, also at the program's next start.
QFont fontToFit(const QFont &font, const QString &text, int room);

// A heading: white text on dark teal, centred, optionally with a single border.
QLabel *heading(QWidget *parent, const QString &name, const QString &text, const QRect &rect,
                bool bordered, const QFont &font);
// A value label: window colours, centred, single border.
QLabel *valueLabel(QWidget *parent, const QString &name, const QString &text, const QRect &rect);

// A hidden list of codes parallel to a visible list (schools, grades, classes; the
// roster's numbers and names). It holds nothing itself: it shows what its owner
// holds, so it can never disagree with it.
class CodeList
{
public:
    using Items = std::function<QStringList()>;
    using Current = std::function<int()>;
    CodeList(Items items, Current current)
        : m_items(std::move(items)), m_current(std::move(current))
    {}
    QStringList items() const { return m_items(); }
    int count() const { return int(items().size()); }
    QString item(int i) const { return items().value(i); }
    int currentRow() const { return m_current(); }
    // The text at the current position; empty when there is none.
    QString currentText() const { return item(currentRow()); }

private:
    Items m_items;
    Current m_current;
};

// Sets a combo's position without its signals; the caller then runs its Click.
void setComboPosition(QComboBox *combo, int position);

// A combo's position, or -1 when its editable text was typed over with a text that
// is not the current item's.
int comboPosition(const QComboBox *combo);

// The role that carries a student's number on a list item.
constexpr int kNumberRole = 0x0100 + 1; // Qt::UserRole + 1
// The role that carries the student's position in the roll's roster.
constexpr int kPositionRole = 0x0100 + 2;

// The student number an item carries, the empty text included; false when it carries
// none.
bool itemNumber(const QListWidgetItem *item, QString *number);

// A validator of digits for a box that takes a number: Arabic and Persian digits are
// written as the digits they are (stores::westernDigits) before the pattern is checked,
// so that a number typed on the Arabic keyboard counts.
class DigitsValidator : public QRegularExpressionValidator
{
public:
    DigitsValidator(const QRegularExpression &pattern, QObject *parent)
        : QRegularExpressionValidator(pattern, parent)
    {}
    State validate(QString &input, int &pos) const override;
};

// A drop-down list (editable: a combo with text of its own) named and placed.
QComboBox *makeCombo(QWidget *parent, const QString &name, const QRect &rect, bool editable);
// The buttons of a dialog's button box show their texts alone: right to left, the style
// draws a button's icon in its middle and the text past its edge ("ألغ" for "إلغاء").
void textOnlyButtons(QDialogButtonBox *box);

// A command button that is never the default button.
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text,
                        const QRect &rect);
// A roll list of one side of the roll, named and placed.
RollList *makeRollList(QWidget *parent, RollModel::Side side, const QString &name,
                       const QRect &rect);
// Replaces a drop-down's items without running its handlers; no item is chosen.
void fillCombo(QComboBox *combo, const QStringList &items);

// True when the name or the number holds the typed text (Arabic and Persian digits
// count as the digits they are; letters in any case). A number typed, or kept by an
// older import, as schools write it (stores::readWrittenNumber: "123.0", a leading
// apostrophe, spaces) is compared by its digits. The empty text matches every student.
bool matchesSearch(const QString &name, const QString &number, const QString &typed);
// The same for a list item's text and the number it carries.
bool itemMatches(const QListWidgetItem *item, const QString &typed);
// A search box that hides the items of list that do not match what is typed, also
// items added later (a new roll); the list's items themselves are left as they are.
// It is reached by a click or the window's Ctrl+F, never by the tab key.
QLineEdit *searchBox(QWidget *window, QListWidget *list, const QString &name, const QRect &rect);
// The same for a roll list: its rows are hidden, also those of a later roll.
QLineEdit *searchBox(QWidget *window, RollList *list, const QString &name, const QRect &rect);

// Puts the search box inside the heading, at its left end, as wide as the heading allows
// beside its centred caption, and keeps it so as the heading grows with the window. The
// box keeps its height and its type. A button given goes inside the heading too, at its
// right end with its width and height; the caption then stands right after it, never
// under it, and the box takes the rest.
void fitInHeading(QLineEdit *box, QLabel *heading, QWidget *button = nullptr);

// The busy cursor for as long as it lives (a write that waits for the file, a
// conversion).
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The red check mark of the refresh button, and the windows' icon drawn from it.
QPixmap checkMarkPixmap();
QIcon appIcon();

} // namespace widgets

} // namespace gui
