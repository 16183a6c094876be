/*
 * Shows students' absence counts and follow-up steps in a sortable table, and starts the work that
 * follows from them: a student's report, the editing of the steps and the issuing of letters.
 * load() reads the list into m_list and rebuilds the table from it, and the actions that change
 * what is stored call it again. Sorting moves the table's rows but not m_list.lines, so a row is
 * traced back to its student by the number in column 0, never by its position.
 */
#include "gui/followup/followupwindow.h"

#include "gui/followup/stepsdialog.h"
#include "gui/report/form1.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/cuttext.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/outputmenu.h"
#include "output/letters.h"
#include "core/session/register.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextLayout>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gui {

// Builds the widgets and connections only. The table stays empty until load() is called, which is
// left to the code that opens the window.
FollowUpWindow::FollowUpWindow(core::Register &reg, QWidget *parent)
    : QDialog(parent), m_register(reg)
{
    setObjectName(QStringLiteral("FollowUpWindow"));
    setWindowTitle(QStringLiteral("متابعة الغياب"));
    setLayoutDirection(Qt::RightToLeft);
    resize(1240, 620);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("الفصل الدراسي:"), this));
    Term = new QComboBox(this);
    Term->setObjectName(QStringLiteral("Term"));
    Term->addItems({QStringLiteral("الفصلين"), QStringLiteral("الأول"), QStringLiteral("الثاني")});
    top->addWidget(Term);
    widgets::fitDropDown(Term);
    Counts = new QLabel(this);
    Counts->setObjectName(QStringLiteral("Counts"));
    top->addWidget(Counts, 1);
    EditSteps = new QPushButton(QStringLiteral("مراحل المتابعة…"), this);
    EditSteps->setObjectName(QStringLiteral("EditSteps"));
    top->addWidget(EditSteps);
    connect(EditSteps, &QPushButton::clicked, this, [this] { editSteps(); });
    StudentLetter = new QPushButton(QStringLiteral("خطاب الطالب المحدد…"), this);
    StudentLetter->setObjectName(QStringLiteral("StudentLetter"));
    top->addWidget(StudentLetter);
    connect(StudentLetter, &QPushButton::clicked, this, [this] { issueLetters(true); });
    AllLetters = new QPushButton(QStringLiteral("الخطابات المستحقة…"), this);
    AllLetters->setObjectName(QStringLiteral("AllLetters"));
    top->addWidget(AllLetters);
    connect(AllLetters, &QPushButton::clicked, this, [this] { issueLetters(false); });
    layout->addLayout(top);
    CountsNote = new QLabel(
        QStringLiteral("لكل طالب من الفصل أو الصف أو المدرسة كما اختيرت في النافذة الرئيسية: "
                       "أيام غيابه في الفصل الدراسي المختار حتى اليوم، وأعلى مرحلة متابعة "
                       "بلغتها أيام غيابه بلا عذر. «بلغوا مرحلة لم يصدر خطابها»: طلاب لمرحلتهم "
                       "خطاب لم يصدر بعد، وعددهم في المدرسة كلها للفصلين هو الرقم الصغير على "
                       "زر «عرض غياب طالب»."),
        this);
    CountsNote->setObjectName(QStringLiteral("CountsNote"));
    CountsNote->setWordWrap(true);
    layout->addWidget(CountsNote);
    Table = new QTableView(this);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setSortingEnabled(true);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->verticalHeader()->hide();
    Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    m_model = new QStandardItemModel(this);
    Table->setModel(m_model);
    layout->addWidget(Table);
    // activated comes from the user's choice, even of the same entry, and not from setting the
    // index in code, so nothing is read while the window is being built.
    connect(Term, &QComboBox::activated, this, [this] { load(); });
    // The model sorts its own rows and no proxy stands between, so the view's row is also the
    // model's row.
    connect(Table, &QTableView::activated, this,
            [this](const QModelIndex &index) { openReport(index.row()); });
}

// Reads first and touches the window only afterwards: when the read fails, the old table and the
// old m_list both stay and still match each other.
bool FollowUpWindow::load()
{
    QString error;
    core::followup::List list;
    // The combo box's position is passed as the term, so the order of its entries matters: 0 is
    // both terms, 1 the first and 2 the second.
    if (!m_register.readFollowUp(Term->currentIndex(), 0, &list, &error)) {
        widgets::showError(this, error);
        return false;
    }
    m_list = list;
    // clear() drops the columns and headings along with the rows, so the headings are set again
    // each time, and they give the model its twelve columns.
    m_model->clear();
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("رقم الطالب"), QStringLiteral("اسم الطالب"), QStringLiteral("الصف"),
         QStringLiteral("الفصل"), QStringLiteral("أيام الغياب"), QStringLiteral("بلا عذر"),
         QStringLiteral("بعذر"), QStringLiteral("أطول متصل"), QStringLiteral("المتصل الآن"),
         QStringLiteral("آخر غياب"), QStringLiteral("أعلى مرحلة"), QStringLiteral("ملاحظة")});
    const auto text = [](const QString &t) { return new QStandardItem(t); };
    // Numbers sort as numbers, and the last day by its day count, not its text. They are
    // shown as text, in the Latin digits of the dates beside them (a number would take the
    // Arabic-Indic digits of the window's locale).
    const auto number = [](qlonglong n, const QVariant &shown = QVariant()) {
        // Each item carries two values: the text to show, and under Qt::UserRole + 1 the number to
        // sort by. As text, "10" would come before "9"; as numbers, 9 comes before 10.
        auto *item = new QStandardItem;
        item->setData(shown.isValid() ? shown : QVariant(QString::number(n)), Qt::DisplayRole);
        item->setData(n, Qt::UserRole + 1);
        return item;
    };
    m_model->setSortRole(Qt::UserRole + 1);
    // The longest texts of each column by their number of characters: a few, since a text
    // of fewer characters may still draw wider.
    struct Longest
    {
        // At most three different texts. With lengths 2, 3 and 4 held, a text of length 5 takes
        // the place of the one of length 2, while another of length 2 is dropped.
        QStringList texts;
        void offer(const QString &t)
        {
            if (t.isEmpty() || texts.contains(t))
                return;
            if (texts.size() < 3) {
                texts.append(t);
                return;
            }
            auto shortest = std::min_element(
                texts.begin(), texts.end(),
                [](const QString &a, const QString &b) { return a.size() < b.size(); });
            if (t.size() > shortest->size())
                *shortest = t;
        }
    };
    const int columns = m_model->columnCount();
    // One entry for each column, indexed by the same c as the row's items below.
    std::vector<Longest> longest(size_t(columns > 0 ? columns : 0));
    for (const core::followup::Line &line : std::as_const(m_list.lines)) {
        // The items must follow the order of the headings above. Column 0 must stay the student's
        // number, as openReport() and issueLetters() read it from there.
        QList<QStandardItem *> row = {
            text(line.student.number),
            text(line.student.fullName),
            text(line.gradeName),
            text(line.className),
            number(line.daysAbsent),
            number(line.withoutExcuse),
            number(line.withExcuse),
            number(line.longestRun),
            number(line.currentRun),
            number(line.lastDay,
                   line.lastDay > 0 ? core::followup::dateText(line.lastDay) : QStringLiteral("-")),
            number(line.step, QVariant(core::followup::stepText(m_list, line))),
            text(core::followup::note(line))};
        // The plain text columns get their text as the sort value too, since the model sorts by
        // that role alone; number() has already set it for columns 4 to 10. A new text column has
        // to be added to this list.
        for (int c : {0, 1, 2, 3, 11})
            row[c]->setData(row[c]->text(), Qt::UserRole + 1);
        for (int c = 0; c < row.size(); ++c)
            longest[c].offer(row.at(c)->text());
        // The model takes ownership of the row's items here.
        m_model->appendRow(row);
    }
    // Each column as wide as its widest text and its heading: only the few longest texts
    // of a column are measured, not every row laid out.
    // A text's width as the table lays it out (shaped, in the fonts it falls back to),
    // with the style's margin on each side of the text and again on each side of the
    // cell: a cell narrower by a pixel wraps its text onto a second line it has no room for.
    const auto layoutWidth = [this](const QString &text) {
        // The line is given no width, so the text is not broken and its natural width is that of
        // the whole text.
        QTextLayout layout(text, Table->font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        return line.naturalTextWidth();
    };
    // The margin for both sides of the text; it is added twice below, for the text and for the
    // cell. With a style margin of 2 it is 2 * (2 + 1) = 6, so a text 80.3 wide needs 81 + 12 =
    // 93.
    const int margin =
        2 * (Table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Table) + 1);
    for (int c = 0; c < columns; ++c) {
        // Starting from the heading's own width keeps the heading readable in a column whose texts
        // are short or empty.
        int width = Table->horizontalHeader()->sectionSizeHint(c);
        for (const QString &t : longest[c].texts)
            width = std::max(width, int(std::ceil(layoutWidth(t))) + 2 * margin);
        Table->setColumnWidth(c, width);
    }
    Counts->setText(QStringLiteral("عدد الطلاب: %1    بلغوا مرحلة لم يصدر خطابها: %2")
                        .arg(m_list.lines.size())
                        .arg(m_list.pending()));
    return true;
}

void FollowUpWindow::editSteps()
{
    // Built once, outside the loop, so each further exec() shows the same table with the user's
    // edits. Cancelling ends the loop and stores nothing.
    StepsDialog dialog(m_list.steps, this);
    // Refused steps keep the dialog open with what was typed.
    while (dialog.exec() == QDialog::Accepted) {
        QString error;
        // The list is read again after saving because each line's step, and with it the pending
        // count, depends on the steps.
        if (m_register.setSteps(dialog.steps(), &error)) {
            load();
            return;
        }
        widgets::showError(this, error);
    }
}

void FollowUpWindow::openReport(int row)
{
    // item() gives null for a row outside the model, which ends here as an empty number.
    const QString number = m_model->item(row, 0) ? m_model->item(row, 0)->text() : QString();
    if (number.isEmpty())
        return;
    // The report loads a list of its own, so the student is looked up in it by number. If the
    // number is not there, the report still opens, with no student chosen from here.
    Form1 report(m_register, this);
    if (!report.load())
        return;
    for (int i = 0; i < report.List1->count(); ++i) {
        QString n;
        if (widgets::itemNumber(report.List1->item(i), &n) && n == number) {
            // The row is made current before CALL_GYAB() is called, so the call finds this student
            // selected.
            report.List1->setCurrentRow(i);
            report.CALL_GYAB();
            break;
        }
    }
    report.exec();
}

// Works in stages, each of which can end it: find the student, collect the due letters, ask about
// a second copy, read the school's heading, choose the file, issue. Nothing is recorded before the
// last stage, so leaving earlier changes nothing.
void FollowUpWindow::issueLetters(bool selectedOnly)
{
    QString error;
    // An index into m_list.lines, with -1 for no student; it is used below only when selectedOnly
    // is set.
    int line = -1;
    if (selectedOnly) {
        // Whole rows are selected, one at a time, so any selected cell gives the row.
        const QModelIndexList cells = Table->selectionModel()->selectedIndexes();
        const QStandardItem *numberItem =
            cells.isEmpty() ? nullptr : m_model->item(cells.first().row(), 0);
        for (int i = 0; numberItem && i < m_list.lines.size() && line < 0; ++i) {
            if (m_list.lines.at(i).student.number == numberItem->text())
                line = i;
        }
        if (line < 0) {
            widgets::showNotice(this, QStringLiteral("اختر طالباً من القائمة أولاً."));
            return;
        }
    }
    // Collects the due letters of the whole list and, for one student, removes those of the other
    // lines. again asks for letters already sent as well.
    const auto dueOf = [&](bool again, QVector<core::followup::LetterDue> *due) {
        if (!core::followup::lettersDue(m_list, QString(), again, due, &error))
            return false;
        if (selectedOnly)
            due->erase(std::remove_if(
                           due->begin(), due->end(),
                           [line](const core::followup::LetterDue &d) { return d.line != line; }),
                       due->end());
        return true;
    };
    QVector<core::followup::LetterDue> due;
    if (!dueOf(false, &due)) {
        widgets::showError(this, error);
        return;
    }
    // For one student, an empty result has two causes that need different answers: no step with a
    // letter was reached, or its letter has already been issued.
    if (due.isEmpty() && selectedOnly) {
        const core::followup::Line &l = m_list.lines.at(line);
        // The step is tested first, as a negative one is no index into steps.
        if (l.step < 0 || m_list.steps.at(l.step).letter.isEmpty()) {
            widgets::showNotice(
                this, QStringLiteral("لم يبلغ الطالب %1 مرحلة لها خطاب.").arg(l.student.fullName));
            return;
        }
        // Sent before: a second copy only when the user says so.
        if (!widgets::askYesNo(
                this, QStringLiteral("صدر خطاب مرحلة «%1» للطالب %2 في %3. أتصدره "
                                     "مرة أخرى؟")
                          .arg(m_list.steps.at(l.step).name, l.student.fullName, l.issuedOn)))
            return;
        // Collected afresh with again set, so that the letter already sent is included this time.
        if (!dueOf(true, &due)) {
            widgets::showError(this, error);
            return;
        }
    }
    if (due.isEmpty()) {
        widgets::showNotice(
            this, QStringLiteral("لا خطابات مستحقة: لم يبلغ أحد مرحلة لها خطاب لم يصدر."));
        return;
    }
    core::stores::SchoolHeading school;
    if (!m_register.readSchoolHeading(&school, &error)) {
        widgets::showError(this, error);
        return;
    }
    const QString name = selectedOnly
                             ? output::safeFileName(QStringLiteral("خطاب ولي أمر - %1 - %2")
                                                        .arg(m_list.lines.at(line).student.fullName,
                                                             m_list.lines.at(line).student.number))
                             : QStringLiteral("خطابات أولياء الأمور");
    QString path = widgets::chooseSaveFile(this, name, QStringLiteral("pdf"),
                                           QStringLiteral("ملف PDF (*.pdf)"));
    if (path.isEmpty())
        return; // cancelled
    // A typed "letters" becomes "letters.pdf" and "letters.v2" becomes "letters.v2.pdf", while
    // "letters.PDF" is kept as it is.
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    QVector<core::followup::LetterDue> issued;
    if (!m_register.issueLetters(m_list, due, path, output::letterPaper(school, m_list), &issued,
                                 &error)) {
        widgets::showError(this, error);
        return;
    }
    // Success with nothing issued is a case of its own: no file was saved, so none is announced.
    if (issued.isEmpty())
        widgets::showNotice(this, QStringLiteral("أصدر جهاز آخر هذه الخطابات قبل قليل، فلم "
                                                 "يُصدر شيء مرة ثانية."));
    else
        widgets::fileSaved(this, path);
    // Runs in both cases, since letters issued by another desk also change what is still due.
    load();
}

} // namespace gui
