// Arabic text on screen as its readers expect it. Nothing cut: every window and dialog of
// the program, opened at its default size with Qt's Arabic texts, shows each button,
// label, drop-down item, column heading and list item whole; a text is measured as the
// style draws it, its advance plus the margins the style keeps around it, against the
// place the style gives it. Nothing reversed: file names, paths and patterns read as
// typed inside Arabic lines, a command to paste stands alone, and the import's preview
// reads from the old to the new, right to left.
#include "fixture.h"
#include "guitest.h"

#include "core/installation/installation.h"
#include "core/newinstall/newinstallation.h"
#include "core/stores/datadir.h"
#include "core/stores/fileformat.h"
#include "core/stores/storeaddress.h"
#include "gui/followup/followupwindow.h"
#include "gui/followup/stepsdialog.h"
#include "gui/mainwindow/accessconversion.h"
#include "gui/newschool/calendarwindow.h"
#include "gui/newschool/startchoice.h"
#include "gui/newschool/studentimportwindow.h"
#include "gui/picture/absencepicture.h"
#include "gui/report/form1.h"
#include "gui/report/withdrawndialog.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/filedialogs.h"
#include "gui/widgets/outputmenu.h"
#include "gui/widgets/schoolheadingdialog.h"
#include "gui/widgets/translations.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QStyleOptionToolButton>
#include <QAbstractTextDocumentLayout>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cmath>

using fixture::absence;

namespace {

// Names as long as real ones get: compound first names, "آل" families.
const QStringList kNames = {
    QStringLiteral("عبدالرحمن عبدالله عبدالعزيز آل عبدالكريم"),
    QStringLiteral("سعد علي فهد الحربي"),
    QStringLiteral("محمد عبدالمحسن إبراهيم العبدالقادر"),
};

sample::SchoolData school()
{
    sample::SchoolData d = fixture::basicSchool();
    d.grades = {fixture::grade(QStringLiteral("الأول المتوسط"), 1),
                fixture::grade(QStringLiteral("الثاني المتوسط"), 2)};
    d.classes = {fixture::schoolClass(1, 1, QStringLiteral("1")),
                 fixture::schoolClass(2, 1, QStringLiteral("1"))};
    for (int i = 0; i < kNames.size(); ++i) {
        // The words after the third are the family name.
        const QStringList p = kNames.at(i).split(QLatin1Char(' '));
        d.students.append(fixture::student(1, 1, p.at(0), p.at(1), p.at(2),
                                           p.mid(3).join(QLatin1Char(' ')),
                                           QString::number(101 + i)));
    }
    // Absent on 10/3/1447, and on five days before it for the follow-up.
    for (int day = 2; day <= 6; ++day)
        d.absences.append(absence(QStringLiteral("101"), double(day - 1), day, 3, 1447));
    d.absences.append(absence(QStringLiteral("102"), 1.0, 10, 3, 1447));
    return d;
}

// One problem found: where, the text, and the pixels it needs and has.
QString problem(const QWidget *widget, const QString &what, const QString &text, int needed,
                int room)
{
    QStringList path;
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) {
            path.prepend(w->objectName());
            break;
        }
    }
    return QStringLiteral("%1 %2 %3 \"%4\": needs %5 px, has %6")
        .arg(QString::fromLatin1(widget->metaObject()->className()), path.join('/'), what, text)
        .arg(needed)
        .arg(room);
}

// The width the style adds to a push or tool button's contents, with no text (a text
// would bring the style's least width of a button with text into it).
int buttonMargins(const QAbstractButton *button)
{
    QStyle *style = button->style();
    if (auto *tool = qobject_cast<const QToolButton *>(button)) {
        QStyleOptionToolButton option;
        option.initFrom(tool);
        option.toolButtonStyle = tool->toolButtonStyle();
        option.features =
            tool->menu() ? QStyleOptionToolButton::HasMenu : QStyleOptionToolButton::None;
        if (tool->popupMode() == QToolButton::MenuButtonPopup)
            option.features |= QStyleOptionToolButton::MenuButtonPopup;
        int margins =
            style->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(0, 0), tool).width();
        if (tool->popupMode() == QToolButton::MenuButtonPopup)
            margins += style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, tool);
        return margins;
    }
    auto *push = qobject_cast<const QPushButton *>(button);
    QStyleOptionButton option;
    option.initFrom(button);
    option.features = QStyleOptionButton::None;
    if (push && push->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (push && push->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    if (push && push->isFlat())
        option.features |= QStyleOptionButton::Flat;
    if (push && push->menu())
        option.features |= QStyleOptionButton::HasMenu;
    return style->sizeFromContents(QStyle::CT_PushButton, &option, QSize(0, 0), button).width();
}

void checkButton(QAbstractButton *button, QStringList *problems)
{
    const QString text = button->text();
    if (text.isEmpty())
        return;
    const QFontMetrics metrics = button->fontMetrics();
    const int advance = metrics.size(Qt::TextShowMnemonic, text).width();
    if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
        // The text is drawn in the style's contents rectangle, beside the box.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        const bool check = qobject_cast<QCheckBox *>(button);
        const QRect contents = button->style()->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
        if (advance > contents.width())
            problems->append(
                problem(button, QStringLiteral("text"), text, advance, contents.width()));
        return;
    }
    const auto *tool = qobject_cast<QToolButton *>(button);
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
        return; // its text is its tooltip
    int needed = advance + buttonMargins(button);
    const bool iconShown =
        !button->icon().isNull() && (!tool || tool->toolButtonStyle() != Qt::ToolButtonTextOnly);
    // Right to left, the style draws an icon in the button's middle and the text beside
    // it, past the button's edge ("ألغ" for "إلغاء"), however wide the button is.
    if (iconShown && button->layoutDirection() == Qt::RightToLeft) {
        problems->append(
            problem(button, QStringLiteral("text beside an icon"), text, needed, button->width()));
        return;
    }
    if (iconShown)
        needed += button->iconSize().width() + 4;
    if (needed > button->width())
        problems->append(problem(button, QStringLiteral("text"), text, needed, button->width()));
}

void checkLabel(QLabel *label, QStringList *problems)
{
    QString text = label->text();
    if (text.isEmpty())
        return;
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    const QRect contents = label->contentsRect().adjusted(
        label->margin() + qMax(0, label->indent()), label->margin(),
        -label->margin() - qMax(0, label->indent()), -label->margin());
    // Each line's advance against the width; a label that wraps its words has as many
    // lines as its width makes.
    int lines = 0;
    qreal widest = 0;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, label->font());
        QTextOption option;
        option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->wordWrap() ? contents.width() : QWIDGETSIZE_MAX);
            widest = std::max(widest, line.naturalTextWidth());
            ++lines;
        }
        layout.endLayout();
    }
    if (std::ceil(widest) > contents.width())
        problems->append(problem(label, QStringLiteral("width"), text, int(std::ceil(widest)),
                                 contents.width()));
    // The height of more than one line as the label itself lays them out. (One line's
    // height is left alone: the Arabic fallback fonts have room above and below their
    // letters that a box of the window's own size cuts without cutting a letter.)
    const int height = label->fontMetrics()
                           .boundingRect(QRect(0, 0, contents.width(), QWIDGETSIZE_MAX),
                                         label->wordWrap() ? Qt::TextWordWrap : 0, text)
                           .height();
    if (lines > 1 && height > contents.height())
        problems->append(problem(label, QStringLiteral("height"), text, height, contents.height()));
}

// The current text of a drop-down in its box, and each of its items in its opened list.
void checkCombo(QComboBox *combo, QStringList *problems)
{
    if (!combo->isEditable() && !combo->currentText().isEmpty()) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.frame = combo->hasFrame();
        option.currentText = combo->currentText();
        option.subControls = QStyle::SC_All;
        // The style draws the text one pixel inside the field on each side.
        const int room =
            combo->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                .width() -
            2;
        const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText());
        if (needed > room)
            problems->append(
                problem(combo, QStringLiteral("current"), combo->currentText(), needed, room));
    }
    if (combo->count() == 0)
        return;
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    for (int i = 0; i < combo->count(); ++i) {
        const QModelIndex index = view->model()->index(i, combo->modelColumn(), view->rootIndex());
        const int needed = view->sizeHintForIndex(index).width();
        const int room = view->viewport()->width();
        if (needed > room)
            problems->append(
                problem(combo, QStringLiteral("item"), combo->itemText(i), needed, room));
    }
    combo->hidePopup();
}

void checkHeader(QHeaderView *header, QStringList *problems)
{
    if (!header->isVisibleTo(header->window()) || !header->model())
        return;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = section;
        option.orientation = header->orientation();
        option.text =
            header->model()->headerData(section, header->orientation(), Qt::DisplayRole).toString();
        if (option.text.isEmpty())
            continue;
        const QVariant font =
            header->model()->headerData(section, header->orientation(), Qt::FontRole);
        if (font.canConvert<QFont>())
            option.fontMetrics = QFontMetrics(font.value<QFont>());
        // The header keeps room for the sort arrow on every section while it shows one.
        if (header->isSortIndicatorShown())
            option.sortIndicator = QStyleOptionHeader::SortDown;
        const QSize size =
            header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
        const int needed = header->orientation() == Qt::Horizontal ? size.width() : size.height();
        const int room = header->sectionSize(section);
        if (needed > room)
            problems->append(problem(header, QStringLiteral("heading"), option.text, needed, room));
    }
}

// The items of a list or table: each within its cell, and a list's within the list.
void checkItems(QAbstractItemView *view, QStringList *problems)
{
    QAbstractItemModel *model = view->model();
    if (!model || qobject_cast<QHeaderView *>(view))
        return;
    const bool table = qobject_cast<QTableView *>(view) != nullptr;
    const auto *tableView = qobject_cast<QTableView *>(view);
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        if (tableView && tableView->isRowHidden(row))
            continue;
        if (auto *list = qobject_cast<QListView *>(view); list && list->isRowHidden(row))
            continue;
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
            if (tableView && tableView->isColumnHidden(column))
                continue;
            if (!table && column != 0)
                break;
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            QRect rect = view->visualRect(index);
            if (!table)
                rect.setWidth(qMin(rect.width(), view->viewport()->width()));
            const bool wraps = tableView ? tableView->wordWrap()
                                         : qobject_cast<QListView *>(view) &&
                                               static_cast<QListView *>(view)->wordWrap();
            if (!wraps) {
                const int needed = view->sizeHintForIndex(index).width();
                if (needed > rect.width())
                    problems->append(
                        problem(view, QStringLiteral("item"), text, needed, rect.width()));
                continue;
            }
            // Words wrapped within the cell: the lines its width makes, in its height.
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.widget = view;
            option.font = view->font();
            option.fontMetrics = view->fontMetrics();
            option.rect = rect;
            option.features = QStyleOptionViewItem::WrapText;
            option.decorationSize =
                view->iconSize().isValid()
                    ? view->iconSize()
                    : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize),
                            view->style()->pixelMetric(QStyle::PM_SmallIconSize));
            const QSize needed = view->itemDelegateForIndex(index)->sizeHint(option, index);
            if (needed.width() > rect.width())
                problems->append(
                    problem(view, QStringLiteral("item"), text, needed.width(), rect.width()));
            if (needed.height() > rect.height())
                problems->append(problem(view, QStringLiteral("item height"), text, needed.height(),
                                         rect.height()));
        }
    }
}

// With DAILY_ABSENCE_SHOTS naming a folder, the window is saved there as a picture, to
// be looked at.
void shot(QWidget *window)
{
    const QString dir = qEnvironmentVariable("DAILY_ABSENCE_SHOTS");
    if (dir.isEmpty())
        return;
    QApplication::processEvents();
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    window->grab().save(
        QDir(dir).filePath(QStringLiteral("text-%1-%2.png").arg(name, window->objectName())));
}

// Every text of the window's shown controls that does not fit its place.
QStringList cutTexts(QWidget *window)
{
    shot(window);
    QStringList problems;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window) || widget->window() != window)
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            checkButton(button, &problems);
        else if (auto *label = qobject_cast<QLabel *>(widget))
            checkLabel(label, &problems);
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            checkCombo(combo, &problems);
        else if (auto *header = qobject_cast<QHeaderView *>(widget))
            checkHeader(header, &problems);
        else if (auto *view = qobject_cast<QAbstractItemView *>(widget))
            checkItems(view, &problems);
    }
    return problems;
}

// Runs look on the modal window the next step opens, then closes it.
class OnModal
{
public:
    explicit OnModal(std::function<void(QWidget *)> look) : m_look(std::move(look))
    {
        QTimer::singleShot(0, [this] { next(); });
    }
    bool seen = false;

private:
    void next()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            // Not open yet: a step before it still runs.
            if (++m_tries < 200)
                QTimer::singleShot(10, [this] { next(); });
            return;
        }
        seen = true;
        if (QTest::qWaitForWindowExposed(modal))
            m_look(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
    std::function<void(QWidget *)> m_look;
    int m_tries = 0;
};

// The cut texts of the modal window the next step opens.
class ModalCheck : public OnModal
{
public:
    ModalCheck() : OnModal([this](QWidget *w) { problems = cutTexts(w); }) {}
    QStringList problems;
};

// The left edge of each character's glyphs in a line laid out as a line of an Arabic
// window, right to left, in the font; a character without a glyph (a mark) has none.
QVector<qreal> leftEdges(const QString &line, const QFont &font)
{
    QTextLayout layout(line, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    l.setLineWidth(100000);
    layout.endLayout();
    QVector<qreal> x;
    for (int i = 0; i < line.size(); ++i) {
        qreal left = qInf();
        for (const QGlyphRun &run : l.glyphRuns(i, 1)) {
            for (const QPointF &at : run.positions())
                left = std::min(left, at.x());
        }
        x.append(left);
    }
    return x;
}

// True when part, in the line, reads as typed from left to right: each character
// stands right of the one before it.
bool readsLeftToRight(const QString &line, const QString &part, const QFont &font)
{
    const int at = line.indexOf(part);
    if (at < 0)
        return false;
    const QVector<qreal> x = leftEdges(line, font);
    for (int i = at + 1; i < at + part.size(); ++i) {
        if (!(x.at(i) > x.at(i - 1)))
            return false;
    }
    return true;
}

QString writeCsv(const QString &dir)
{
    const QString path = dir + QStringLiteral("students.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QString text = QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل\n");
    text += QStringLiteral("201,خالد سعد علي الحربي,الأول المتوسط,1\n");
    text += QStringLiteral("101,%1,الثاني المتوسط,1\n").arg(kNames.at(0));
    file.write(text.toUtf8());
    return path;
}

// The style of desktops whose dialogs put icons on their standard buttons (OK, Cancel).
class ButtonIconsStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

class TestArabicText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everyTextWhole_data();
    void everyTextWhole();
    void namesAndPathsReadWhole_data();
    void namesAndPathsReadWhole();
    void commandStandsAlone_data();
    void commandStandsAlone();
    void importPreviewReadsFromOldToNew();

private:
    std::unique_ptr<fixture::Installation> m_inst;
};

void TestArabicText::initTestCase()
{
    QVERIFY2(gui::widgets::installQtArabic(), "Qt's Arabic translations are not installed");
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setStyle(new ButtonIconsStyle);
    m_inst = std::make_unique<fixture::Installation>();
    QVERIFY(m_inst->write(
        {{QStringLiteral("متوسطة الأمير عبدالرحمن بن عبدالعزيز"), QStringLiteral("1")},
         {QStringLiteral("الثانية"), QStringLiteral("2")}},
        {school(), school()}));
    QString error;
    QVERIFY2(
        fixture::writeShortHolidayCalendar(m_inst->dir() + QStringLiteral("m1TIBR.mdb"), &error),
        qPrintable(error));
}

void TestArabicText::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestArabicText::everyTextWhole_data()
{
    QTest::addColumn<QString>("window");
    for (const char *name :
         {"main window", "report", "withdrawn rows", "follow-up", "follow-up steps",
          "absence picture", "school heading", "student import", "week calendar", "start choice",
          "new installation", "error box", "question", "save dialog", "open dialog", "saved box",
          "print preview"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestArabicText::everyTextWhole()
{
    QFETCH(QString, window);
    gui::FrmMain main(m_inst->dir());
    {
        // What start-up and the refresh have to say is not the point here.
        ErrorRecorder errors;
        QVERIFY(main.load());
        main.Text1[0]->setText(QStringLiteral("10"));
        main.Text1[1]->setText(QStringLiteral("3"));
        main.Text1[2]->setText(QStringLiteral("1447"));
        main.Command3->click();
    }
    core::Register &reg = main.state();
    const auto shown = [](QWidget *w) {
        w->show();
        const QStringList problems = QTest::qWaitForWindowExposed(w)
                                         ? cutTexts(w)
                                         : QStringList{QStringLiteral("not shown")};
        w->hide(); // closed as the user closes it, before it is destroyed
        return problems;
    };

    QStringList problems;
    bool seen = true;
    if (window == QLatin1String("main window")) {
        problems = shown(&main);
    } else if (window == QLatin1String("report")) {
        QString error;
        const int p = reg.positionByName(kNames.at(1));
        QVERIFY(p >= 0);
        QVERIFY2(reg.withdraw({p}, &error), qPrintable(error));
        gui::Form1 report(reg, &main);
        QVERIFY(report.load());
        QVERIFY(report.showStudent(QStringLiteral("102")));
        QCOMPARE(report.Withdrawn->text(), QStringLiteral("المحذوف (1)"));
        problems = shown(&report);
    } else if (window == QLatin1String("withdrawn rows")) {
        QString error;
        const int p = reg.positionByName(kNames.at(1));
        QVERIFY(p >= 0);
        QVERIFY2(reg.withdraw({p}, &error), qPrintable(error));
        gui::Form1 report(reg, &main);
        QVERIFY(report.load());
        QVERIFY(report.showStudent(QStringLiteral("102")));
        ModalCheck check;
        report.Withdrawn->click();
        seen = check.seen;
        problems = check.problems;
    } else if (window == QLatin1String("follow-up")) {
        gui::FollowUpWindow followUp(reg, &main);
        QVERIFY(followUp.load());
        problems = shown(&followUp);
    } else if (window == QLatin1String("follow-up steps")) {
        gui::FollowUpWindow followUp(reg, &main);
        QVERIFY(followUp.load());
        ModalCheck check;
        followUp.editSteps();
        seen = check.seen;
        problems = check.problems;
    } else if (window == QLatin1String("absence picture")) {
        gui::AbsencePicture picture(reg, &main);
        QString error;
        picture.load(&error); // a term of no weeks up to today still shows the window
        problems = shown(&picture);
    } else if (window == QLatin1String("school heading")) {
        ModalCheck check;
        gui::SchoolHeadingDialog::ask(&main,
                                      {QStringLiteral("متوسطة الأمير عبدالرحمن"),
                                       QStringLiteral("الإدارة العامة للتعليم بمنطقة الرياض")});
        seen = check.seen;
        problems = check.problems;
    } else if (window == QLatin1String("student import")) {
        const core::StoreAddress address =
            core::StoreAddress::file(m_inst->dir() + QStringLiteral("m1TIBR.mdb"));
        gui::StudentImportWindow import(core::Installation(m_inst->dir()), address,
                                        QStringLiteral("متوسطة النور"), &main);
        import.FileBox->setText(writeCsv(m_inst->dir()));
        import.preview();
        problems = shown(&import);
    } else if (window == QLatin1String("week calendar")) {
        const core::StoreAddress address =
            core::StoreAddress::file(m_inst->dir() + QStringLiteral("m1TIBR.mdb"));
        gui::CalendarWindow calendar(core::Installation(m_inst->dir()), address,
                                     QStringLiteral("متوسطة النور"), &main);
        QVERIFY(calendar.showWeeks());
        problems = shown(&calendar);
    } else if (window == QLatin1String("start choice")) {
        ModalCheck check;
        gui::newschool::chooseStart(&main, m_inst->dir() + QStringLiteral("مدرسة النور"), true);
        seen = check.seen;
        problems = check.problems;
    } else if (window == QLatin1String("new installation")) {
        ModalCheck check;
        QVector<core::School> schools;
        gui::newschool::askSchools(&main, m_inst->dir(), &schools);
        seen = check.seen;
        problems = check.problems;
    } else if (window == QLatin1String("error box") || window == QLatin1String("question")) {
        ModalCheck check;
        const QString text = QStringLiteral("تعذر قراءة كشف الطلاب وغيابهم من ملف المدرسة");
        if (window == QLatin1String("question"))
            gui::widgets::askYesNo(&main, text);
        else
            gui::widgets::showError(&main, text);
        seen = check.seen;
        problems = check.problems;
    } else if (window == QLatin1String("save dialog")) {
        ModalCheck check;
        gui::widgets::saveFileName(&main, QStringLiteral("حفظ"),
                                   m_inst->dir() + QStringLiteral("الغياب اليومي.pdf"),
                                   QStringLiteral("جدول Excel (*.xlsx);;نص مفصول بفواصل (*.csv)"));
        seen = check.seen;
        problems = check.problems;
    } else if (window == QLatin1String("open dialog")) {
        ModalCheck check;
        gui::widgets::existingFile(&main, QStringLiteral("ملف الطلاب"), m_inst->dir(),
                                   QStringLiteral("جداول (*.xlsx *.xls *.ods *.csv)"));
        seen = check.seen;
        problems = check.problems;
    } else if (window == QLatin1String("print preview")) {
        ModalCheck check;
        main.findChild<QAction *>(QStringLiteral("printAction"))->trigger();
        seen = check.seen;
        problems = check.problems;
    } else if (window == QLatin1String("saved box")) {
        ModalCheck check;
        gui::widgets::fileSaved(&main, m_inst->dir() + QStringLiteral("1525839226.pdf"));
        seen = check.seen;
        problems = check.problems;
    } else {
        QFAIL("no such window");
    }
    QVERIFY2(seen, "the window did not open");
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// File names, paths and the patterns of the kinds of file, inside Arabic sentences or
// alone on a line of an Arabic window, read as typed: "1525839226.pdf", never
// "pdf.1525839226".
void TestArabicText::namesAndPathsReadWhole_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("part");
    const QString folder = QStringLiteral("/tmp/school-2/data");
    QTest::newRow("saved box, file") << "saved box" << QStringLiteral("1525839226.pdf");
    QTest::newRow("saved box, folder") << "saved box" << folder;
    QTest::newRow("open dialog, kinds")
        << "open dialog" << QStringLiteral("*.xlsx *.xls *.ods *.csv");
    QTest::newRow("start choice, folder") << "start choice" << folder;
    QTest::newRow("new installation, folder") << "new installation" << folder;
}

void TestArabicText::namesAndPathsReadWhole()
{
    QFETCH(QString, window);
    QFETCH(QString, part);
    const QString folder = QStringLiteral("/tmp/school-2/data");
    QStringList lines; // the lines the window shows
    QFont font = QApplication::font();
    const auto labelLines = [&](QWidget *w) {
        for (QLabel *label : w->findChildren<QLabel *>()) {
            if (label->text().contains(part.left(4))) {
                lines += label->text().split(QLatin1Char('\n'));
                font = label->font();
            }
        }
    };
    const auto kindLines = [&](QWidget *w) {
        if (auto *kinds = w->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
            for (int i = 0; i < kinds->count(); ++i)
                lines << kinds->itemText(i);
            font = kinds->font();
        }
    };
    QWidget parent;
    parent.setLayoutDirection(Qt::RightToLeft);
    bool seen = false;
    if (window == QLatin1String("saved box")) {
        OnModal on(labelLines);
        gui::widgets::fileSaved(&parent, folder + QStringLiteral("/1525839226.pdf"));
        seen = on.seen;
    } else if (window == QLatin1String("open dialog")) {
        OnModal on(kindLines);
        gui::widgets::existingFile(&parent, QStringLiteral("ملف الطلاب"), QDir::tempPath(),
                                   QStringLiteral("جداول (*.xlsx *.xls *.ods *.csv)"));
        seen = on.seen;
    } else if (window == QLatin1String("start choice")) {
        OnModal on(labelLines);
        gui::newschool::chooseStart(&parent, folder, false);
        seen = on.seen;
    } else if (window == QLatin1String("new installation")) {
        OnModal on(labelLines);
        QVector<core::School> schools;
        gui::newschool::askSchools(&parent, folder, &schools);
        seen = on.seen;
    }
    QVERIFY2(seen, "the window did not open");
    QStringList holding;
    for (const QString &line : std::as_const(lines)) {
        if (line.contains(part))
            holding << line;
    }
    QVERIFY2(!holding.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    for (const QString &line : std::as_const(holding))
        QVERIFY2(readsLeftToRight(line, part, font), qPrintable(line));
}

// A command to be pasted into a terminal stands alone on its line, exactly the command,
// with no invisible mark that would be pasted with it.
void TestArabicText::commandStandsAlone_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("command");
    const QString folder = QStringLiteral("/srv/مدرسة النور");
    const QStringList dataDir = core::stores::dataDirArguments(folder);
    QTest::newRow("old Access file")
        << core::stores::refusalText(core::stores::FileFormat::Jet4, folder + "/maTIBR.mdb")
        << core::stores::commandLine(QStringList{QStringLiteral("--import-access"), folder} +
                                     dataDir);
    ErrorRecorder errors;
    gui::widgets::setNextAnswer(false);
    QString declined;
    gui::mainwindow::convertAccess(nullptr, folder, &declined);
    QTest::newRow("conversion declined")
        << declined
        << core::stores::commandLine(QStringList{QStringLiteral("--import-access"), folder} +
                                     dataDir);
}

void TestArabicText::commandStandsAlone()
{
    QFETCH(QString, message);
    QFETCH(QString, command);
    QVERIFY(!command.isEmpty());
    const QStringList lines = message.split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(command), qPrintable(message));
    for (const QChar c : command)
        QVERIFY2(c.category() != QChar::Other_Format, qPrintable(command));
}

// The preview of an import tells a move and a new name from the old to the new as an
// Arabic reader reads, right to left, its lines from the right edge.
void TestArabicText::importPreviewReadsFromOldToNew()
{
    QTemporaryDir tmp;
    QString error;
    QVERIFY2(core::newinstall::create(tmp.path(), {}, &error), qPrintable(error));
    const QString dir = tmp.path() + QLatin1Char('/');
    const auto sheet = [&dir](const QString &name, const QStringList &rows) {
        QFile file(dir + name);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(
            (QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل\n") + rows.join('\n')).toUtf8());
        return file.fileName();
    };
    const core::StoreAddress school = core::StoreAddress::file(dir + QStringLiteral("maTIBR.mdb"));
    ErrorRecorder errors;
    {
        gui::StudentImportWindow first(core::Installation(dir), school,
                                       QStringLiteral("متوسطة النور"));
        first.FileBox->setText(sheet(QStringLiteral("first.csv"),
                                     {QStringLiteral("15,خالد سعد علي الحربي,الرابع,1"),
                                      QStringLiteral("16,فهد سالم علي القحطاني,الثالث,1")}));
        QVERIFY(first.importStudents());
    }
    errors.messages.clear(); // what the first import wrote
    gui::StudentImportWindow second(core::Installation(dir), school,
                                    QStringLiteral("متوسطة النور"));
    second.FileBox->setText(sheet(QStringLiteral("second.csv"),
                                  {QStringLiteral("15,خالد سعد علي الحربي,الثالث,1"),
                                   QStringLiteral("16,فهد سالم عبدالله القحطاني,الثالث,1")}));
    QVERIFY(second.preview());
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join('\n')));
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));

    const QString text = second.PreviewText->toPlainText();
    const QFont font = second.PreviewText->font();
    const auto readsRightToLeft = [&](const QString &from, const QString &to) {
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const int arrow = line.indexOf(QChar(0x2190));
            if (arrow < 0 || !line.contains(from) || !line.contains(to))
                continue;
            const QVector<qreal> x = leftEdges(line, font);
            return x.at(line.indexOf(from)) > x.at(arrow) &&
                   x.at(arrow) > x.at(line.indexOf(to, arrow));
        }
        return false;
    };
    QVERIFY2(readsRightToLeft(QStringLiteral("الرابع"), QStringLiteral("الثالث")),
             qPrintable(text));
    QVERIFY2(readsRightToLeft(QStringLiteral("فهد سالم علي"), QStringLiteral("فهد سالم عبدالله")),
             qPrintable(text));

    // Each line ends at the right edge of the box, where an Arabic line begins.
    QTextDocument *document = second.PreviewText->document();
    const qreal right =
        document->documentLayout()->documentSize().width() - document->documentMargin();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLine line = block.layout()->lineAt(0);
        if (block.text().trimmed().isEmpty() || !line.isValid())
            continue;
        QVERIFY2(qAbs(line.naturalTextRect().right() - right) <= 2,
                 qPrintable(QStringLiteral("%1: ends at %2 of %3")
                                .arg(block.text())
                                .arg(line.naturalTextRect().right())
                                .arg(right)));
    }
    second.hide(); // closed as the user closes it, before it is destroyed
}

QTEST_MAIN(TestArabicText)
#include "tst_arabictext.moc"
