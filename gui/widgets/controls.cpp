#include "gui/widgets/controls.h"

#include "core/roll/roll.h"
#include "core/stores/numbers.h"
#include "gui/widgets/checkmark.h"
#include "gui/widgets/usersettings.h"

#include <QShortcut>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QSettings>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace gui::widgets {

int tw(int twips)
{
    return qRound(twips / 15.0);
}

QRect twRect(int left, int top, int width, int height)
{
    return QRect(tw(left), tw(top), tw(width), tw(height));
}

namespace {

// The families of the list that are installed, in its order; the whole list when none
// is. For a family that is not installed Qt asks fontconfig for its stand-ins, for each
// style and script, before it takes the next family of the list: the same font in the
// end, found at a cost that was a third of the window's start-up.
QStringList installedFamilies(const QStringList &families)
{
    // Qt's list of families, read once for the three fonts.
    static const QSet<QString> installed = [] {
        QSet<QString> names;
        for (const QString &family : QFontDatabase::families())
            names.insert(family.toLower());
        return names;
    }();
    QStringList kept;
    for (const QString &family : families) {
        if (installed.contains(family.toLower()) && !kept.contains(family))
            kept.append(family);
    }
    return kept.isEmpty() ? families : kept;
}

QFont font(const QStringList &families, qreal points, bool bold)
{
    QFont f(families.first());
    f.setFamilies(families);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QStringList withArabicFallbacks(const QString &family, const QString &nearest)
{
    return installedFamilies(
        {family, nearest, QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
}

} // namespace

QFont arialBold12()
{
    static const QStringList families =
        withArabicFallbacks(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    return font(families, 12, true);
}

QFont tahoma1425()
{
    static const QStringList families =
        withArabicFallbacks(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    return font(families, 14.25, false);
}

QFont msSansSerif975()
{
    static const QStringList families =
        withArabicFallbacks(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    return font(families, 9.75, false);
}

void fitText(QWidget *widget, const QString &text, int reserve)
{
    const QFont f = widget->font();
    const QFont fitted = fontToFit(f, text, widget->width() - reserve);
    if (fitted != f)
        widget->setFont(fitted);
}

namespace {

// The size in which a text fits, found once: every try of a size loads a font of its
// own, and the window fits the same captions into the same boxes at every start. The
// sizes found are kept in the user's settings, under a key that holds everything the
// measure depends on (the text, the room, the font, the installed fonts and the screen),
// so that a change of any of them measures again.
class FittedSizes
{
public:
    static FittedSizes &instance()
    {
        static FittedSizes sizes;
        return sizes;
    }

    static QString key(const QFont &font, const QString &text, int room)
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QString whole =
            QStringList{text,
                        QString::number(room),
                        font.toString(),
                        font.families().join(QLatin1Char(',')),
                        QString::number(QFontDatabase::families().size()),
                        QGuiApplication::platformName(),
                        QString::number(screen ? screen->logicalDotsPerInchY() : 0.0)}
                .join(QChar(0x1f));
        return QString::fromLatin1(
            QCryptographicHash::hash(whole.toUtf8(), QCryptographicHash::Sha1).toHex());
    }

    bool find(const QString &key, qreal *points)
    {
        load();
        const auto it = m_points.constFind(key);
        if (it == m_points.constEnd())
            return false;
        *points = it.value();
        return true;
    }

    void keep(const QString &key, qreal points)
    {
        load();
        m_points.insert(key, points);
        m_unsaved.insert(key, points);
        // Written once, as the program ends, not at every caption.
        if (!m_saveQueued && QCoreApplication::instance()) {
            m_saveQueued = true;
            qAddPostRoutine([] { instance().save(); });
        }
    }

    void save()
    {
        m_saveQueued = false;
        if (m_unsaved.isEmpty())
            return;
        QSettings settings = userSettings();
        settings.beginGroup(QStringLiteral("fittedCaptions"));
        // Texts that change (the status line's) would make the list grow for ever: past
        // a few hundred sizes it starts again.
        if (settings.childKeys().size() + m_unsaved.size() > kMostKept)
            settings.remove(QString());
        for (auto it = m_unsaved.constBegin(); it != m_unsaved.constEnd(); ++it)
            settings.setValue(it.key(), it.value());
        settings.endGroup();
        m_unsaved.clear();
    }

private:
    static constexpr int kMostKept = 400;

    void load()
    {
        if (m_loaded)
            return;
        m_loaded = true;
        QSettings settings = userSettings();
        settings.beginGroup(QStringLiteral("fittedCaptions"));
        for (const QString &key : settings.childKeys()) {
            bool ok = false;
            const qreal points = settings.value(key).toDouble(&ok);
            if (ok && points > 0)
                m_points.insert(key, points);
        }
    }

    QHash<QString, qreal> m_points;
    QHash<QString, qreal> m_unsaved;
    bool m_loaded = false;
    bool m_saveQueued = false;
};

QFont measuredFit(const QFont &font, const QString &text, int room)
{
    QFont f = font;
    const qreal advance = QFontMetricsF(f).horizontalAdvance(text);
    if (advance <= room || f.pointSizeF() <= 0)
        return f;
    // A text's width grows with the font's size: the size that fits is found from one
    // measure (every size tried would load a font of its own), then checked.
    const qreal largest = f.pointSizeF();
    const auto fits = [&](qreal points) {
        QFont tried = f;
        tried.setPointSizeF(points);
        return QFontMetricsF(tried).horizontalAdvance(text) <= room;
    };
    qreal points = std::max<qreal>(7, std::floor(2 * largest * room / advance) / 2);
    while (points > 7 && !fits(points))
        points -= 0.5;
    // Glyphs do not grow quite in proportion: the largest size that fits is kept.
    while (points + 0.5 < largest && fits(points + 0.5))
        points += 0.5;
    f.setPointSizeF(points);
    return f;
}

} // namespace

QFont fontToFit(const QFont &font, const QString &text, int room)
{
    if (font.pointSizeF() <= 0)
        return font; // a size in pixels is left as it is
    FittedSizes &sizes = FittedSizes::instance();
    const QString key = FittedSizes::key(font, text, room);
    qreal points = 0;
    if (!sizes.find(key, &points)) {
        points = measuredFit(font, text, room).pointSizeF();
        sizes.keep(key, points);
    }
    QFont f = font;
    if (points != font.pointSizeF())
        f.setPointSizeF(points);
    return f;
}

namespace {

// A heading's single border, black around the white caption: drawn here rather than by
// a style sheet, which would give each heading a style of its own to work out at
// start-up. A plain frame takes the text's colour, so it cannot be used.
class HeadingLabel : public QLabel
{
public:
    HeadingLabel(const QString &text, QWidget *parent, bool bordered)
        : QLabel(text, parent), m_bordered(bordered)
    {
        if (bordered)
            setContentsMargins(1, 1, 1, 1);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (!m_bordered)
            return;
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    bool m_bordered;
};

} // namespace

QLabel *heading(QWidget *parent, const QString &name, const QString &text, const QRect &rect,
                bool bordered, const QFont &f)
{
    auto *label = new HeadingLabel(text, parent, bordered);
    label->setObjectName(name);
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(f);
    fitText(label, text, 4);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, kTeal);
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

void textOnlyButtons(QDialogButtonBox *box)
{
    for (QAbstractButton *button : box->buttons())
        button->setIcon(QIcon());
}

QLabel *valueLabel(QWidget *parent, const QString &name, const QString &text, const QRect &rect)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(msSansSerif975());
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Base);
    label->setForegroundRole(QPalette::Text);
    label->setFrameShape(QFrame::Box);
    label->setLineWidth(1);
    return label;
}

void setComboPosition(QComboBox *combo, int position)
{
    const bool blocked = combo->blockSignals(true);
    combo->setCurrentIndex(position >= -1 && position < combo->count() ? position : -1);
    combo->blockSignals(blocked);
}

int comboPosition(const QComboBox *combo)
{
    const int i = combo->currentIndex();
    if (i < 0)
        return -1;
    if (combo->isEditable() && combo->lineEdit() && combo->lineEdit()->text() != combo->itemText(i))
        return -1;
    return i;
}

QComboBox *makeCombo(QWidget *parent, const QString &name, const QRect &rect, bool editable)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setGeometry(rect);
    combo->setEditable(editable);
    if (editable)
        combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(21);
    return combo;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text,
                        const QRect &rect)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(rect);
    button->setAutoDefault(false);
    return button;
}

RollList *makeRollList(QWidget *parent, RollModel::Side side, const QString &name,
                       const QRect &rect)
{
    auto *list = new RollList(side, parent);
    list->setObjectName(name);
    list->setGeometry(rect);
    return list;
}

void fillCombo(QComboBox *combo, const QStringList &items)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
}

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

bool itemNumber(const QListWidgetItem *item, QString *number)
{
    const QVariant value = item->data(kNumberRole);
    if (!value.isValid())
        return false;
    *number = value.toString();
    return true;
}

QPixmap checkMarkPixmap()
{
    QPixmap pixmap(widgets::kMarkWidth, widgets::kMarkHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    widgets::drawMark(&p);
    return pixmap;
}

QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        widgets::drawIcon(&p, size);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QValidator::State DigitsValidator::validate(QString &input, int &pos) const
{
    input = core::stores::westernDigits(input); // one character for one: the cursor stays
    return QRegularExpressionValidator::validate(input, pos);
}

bool matchesSearch(const QString &name, const QString &number, const QString &typed)
{
    const QString wanted = core::stores::searchKey(typed.trimmed());
    if (wanted.isEmpty())
        return true;
    if (core::stores::searchKey(name).contains(wanted) || number.contains(wanted))
        return true;
    // A number typed or kept as schools write it ("١٢٣", "123.0", "'123", "1 23") is
    // found by its digits.
    QString digits;
    return core::stores::readWrittenNumber(typed, &digits) == core::stores::WrittenNumber::Digits &&
           core::stores::numberKey(number).contains(digits);
}

bool itemMatches(const QListWidgetItem *item, const QString &typed)
{
    QString number;
    itemNumber(item, &number);
    return matchesSearch(item->text(), number, typed);
}

namespace {
// The box itself: filter runs with the text as typed at each change.
QLineEdit *makeSearchBox(QWidget *window, const QString &name, const QRect &rect)
{
    auto *box = new QLineEdit(window);
    box->setObjectName(name);
    box->setGeometry(rect);
    box->setPlaceholderText(QStringLiteral("بحث"));
    box->setToolTip(QStringLiteral("ابحث بجزء من الاسم أو الرقم (Ctrl+F)"));
    box->setClearButtonEnabled(true);
    box->setFocusPolicy(Qt::ClickFocus); // the window's tab order stays as it is
    auto *find = new QShortcut(QKeySequence::Find, window);
    QObject::connect(find, &QShortcut::activated, box, [box] {
        box->setFocus(Qt::ShortcutFocusReason);
        box->selectAll();
    });
    return box;
}
} // namespace

namespace {

// Keeps a search box in the free left end of its heading, and a button (when there is
// one) at its right end, where the caption would otherwise be hidden under it.
class HeadingRoom : public QObject
{
public:
    HeadingRoom(QLineEdit *box, QLabel *heading, QWidget *button)
        : QObject(heading), m_box(box), m_heading(heading), m_button(button)
    {
        heading->installEventFilter(this);
        if (button)
            button->installEventFilter(this); // its text, and so its width, change
        fit();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((watched == m_heading || watched == m_button) && event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        constexpr int kGap = 3;
        const int caption = m_heading->fontMetrics().horizontalAdvance(m_heading->text());
        // The caption stands in the middle; with a button, right after the button, where
        // an Arabic reader starts: the room on its left goes to the box, less a gap on each
        // side.
        int captionLeft = (m_heading->width() - caption) / 2;
        if (m_button) {
            const int width = m_button->width(), height = m_button->height();
            const int left = m_heading->width() - kGap - width;
            m_button->setGeometry(left, (m_heading->height() - height) / 2, width, height);
            // The caption drawn right after it: the heading's text ends left of the button.
            const QMargins margins(0, 0, width + 2 * kGap, 0);
            if (m_heading->contentsMargins() != margins)
                m_heading->setContentsMargins(margins);
            captionLeft = left - kGap - caption;
        }
        const int height = m_box->height();
        const int width = std::max(0, captionLeft - 2 * kGap);
        m_box->setGeometry(kGap, (m_heading->height() - height) / 2, width, height);
        // A box too narrow for its word "بحث" within its frame and margins shows none
        // rather than a cut one; its tooltip still says what it does.
        const QString word = QStringLiteral("بحث");
        const int needed = m_box->fontMetrics().horizontalAdvance(word) + 4 * kGap + 2;
        m_box->setPlaceholderText(width >= needed ? word : QString());
    }

    QLineEdit *m_box;
    QLabel *m_heading;
    QWidget *m_button;
};

} // namespace

void fitInHeading(QLineEdit *box, QLabel *heading, QWidget *button)
{
    const QFont own = box->font();
    box->setParent(heading);
    box->setFont(own);
    if (button) {
        // The button keeps the window's type, not the heading's larger bold one.
        QFont buttonFont = button->font();
        buttonFont.setResolveMask(QFont::AllPropertiesResolved);
        button->setParent(heading);
        button->setFont(buttonFont);
        // The caption at the right, after the button (fit() sets the margin).
        heading->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    }
    new HeadingRoom(box, heading, button);
    box->show();
    if (button)
        button->show();
}

QLineEdit *searchBox(QWidget *window, QListWidget *list, const QString &name, const QRect &rect)
{
    QLineEdit *box = makeSearchBox(window, name, rect);
    const auto filter = [box, list](int first, int last) {
        const QString typed = box->text();
        for (int i = first; i <= last && i < list->count(); ++i)
            list->item(i)->setHidden(!itemMatches(list->item(i), typed));
    };
    QObject::connect(box, &QLineEdit::textChanged, list,
                     [list, filter] { filter(0, list->count() - 1); });
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, box,
                     [filter](const QModelIndex &, int first, int last) { filter(first, last); });
    return box;
}

QLineEdit *searchBox(QWidget *window, RollList *list, const QString &name, const QRect &rect)
{
    QLineEdit *box = makeSearchBox(window, name, rect);
    QObject::connect(box, &QLineEdit::textChanged, list, &RollList::setSearchText);
    return box;
}

} // namespace gui::widgets
