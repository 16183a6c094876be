/*
 * Builds a dialog that brings a school's students in from a sheet, and does the work behind its
 * buttons. The preview and the import are the same pass through run(): open the school's store,
 * plan the sheet against it, show the problems or the changes, and write only when asked to. The
 * import button carries the state between the two: a preview without problems turns it on, and a
 * change of file or sheet turns it off. Removing empty grades and classes is a separate path with
 * its own question. Both kinds of write set m_imported, which tells the caller to read the school
 * again.
 */
#include "gui/newschool/studentimportwindow.h"

#include "core/stores/numbers.h"
#include "core/studentimport/sheetreader.h"
#include "core/studentimport/studentimport.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/cuttext.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/filedialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace gui {

namespace {} // namespace

// The signals are connected last, after the widgets their handlers use have been made, so filling
// in the form here sets off none of them.
StudentImportWindow::StudentImportWindow(const core::Installation &installation,
                                         const core::StoreAddress &school,
                                         const QString &schoolName, QWidget *parent)
    : QDialog(parent), m_installation(installation), m_school(school), m_schoolName(schoolName)
{
    setObjectName(QStringLiteral("StudentImportWindow"));
    // The school written into is named, for an installation of several.
    setWindowTitle(QStringLiteral("إدخال الطلاب من ملف: %1").arg(schoolName));
    setLayoutDirection(Qt::RightToLeft);
    resize(640, 520);

    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(
        QStringLiteral("ملف بقائمة الطلاب بصيغة xlsx أو xls أو ods أو csv فيه الأعمدة: رقم "
                       "الطالب (أو السجل المدني أو رقم الهوية)، اسم الطالب، الصف، الفصل. "
                       "تُنشأ الصفوف والفصول الجديدة بأسمائها، ولا يُمس غياب أي طالب."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *form = new QFormLayout;
    auto *fileRow = new QHBoxLayout;
    FileBox = new QLineEdit(this);
    FileBox->setObjectName(QStringLiteral("FileBox"));
    FileBox->setLayoutDirection(Qt::LeftToRight); // a path reads left to right
    ChooseFile = new QPushButton(QStringLiteral("اختيار…"), this);
    ChooseFile->setObjectName(QStringLiteral("ChooseFile"));
    fileRow->addWidget(FileBox, 1);
    fileRow->addWidget(ChooseFile);
    form->addRow(QStringLiteral("الملف:"), fileRow);
    SheetBox = new QComboBox(this);
    SheetBox->setObjectName(QStringLiteral("SheetBox"));
    SheetBox->setEditable(true);
    // Without this, Enter on a typed name would add that name to the list, which should hold only
    // the sheets read from the file.
    SheetBox->setInsertPolicy(QComboBox::NoInsert);
    SheetBox->lineEdit()->setPlaceholderText(QStringLiteral("الورقة الأولى"));
    widgets::fitDropDown(SheetBox);
    form->addRow(QStringLiteral("الورقة:"), SheetBox);
    layout->addLayout(form);

    PreviewButton = new QPushButton(QStringLiteral("معاينة التغييرات"), this);
    PreviewButton->setObjectName(QStringLiteral("PreviewButton"));
    layout->addWidget(PreviewButton, 0, Qt::AlignRight);
    PreviewText = new QPlainTextEdit(this);
    PreviewText->setObjectName(QStringLiteral("PreviewText"));
    PreviewText->setReadOnly(true);
    // Every line is an Arabic line, also one that starts with a number or a file's name:
    // right to left, from the right edge.
    QTextOption lines = PreviewText->document()->defaultTextOption();
    lines.setTextDirection(Qt::RightToLeft);
    // In a right-to-left widget Qt mirrors a plain AlignRight to the left edge; AlignAbsolute
    // keeps it the real right.
    lines.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    PreviewText->document()->setDefaultTextOption(lines);
    PreviewText->setPlaceholderText(
        QStringLiteral("اختر الملف ثم «معاينة التغييرات»: تظهر هنا المشكلات بأسطرها، أو ما "
                       "سيتغير. لا يُكتب شيء قبل «إدخال الطلاب»."));
    layout->addWidget(PreviewText, 1);
    RemoveMissing = new QCheckBox(
        QStringLiteral(
            "الطلاب الذين ليسوا في الملف انتقلوا من المدرسة اليوم (يبقون وغيابهم في السجل)"),
        this);
    RemoveMissing->setObjectName(QStringLiteral("RemoveMissing"));
    layout->addWidget(RemoveMissing);

    auto *buttons = new QHBoxLayout;
    ImportButton = new QPushButton(QStringLiteral("إدخال الطلاب"), this);
    ImportButton->setObjectName(QStringLiteral("ImportButton"));
    // Off until a preview finds no problems; only the end of run(false) turns it on.
    ImportButton->setEnabled(false);
    CloseButton = new QPushButton(QStringLiteral("إغلاق"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    RemoveEmptyButton = new QPushButton(QStringLiteral("حذف الصفوف والفصول التي بلا طلاب…"), this);
    RemoveEmptyButton->setObjectName(QStringLiteral("RemoveEmptyButton"));
    RemoveEmptyButton->setFocusPolicy(Qt::ClickFocus);
    buttons->addWidget(RemoveEmptyButton);
    buttons->addStretch();
    buttons->addWidget(ImportButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);

    // The Enter key in the file or sheet box shows the preview; it never imports.
    for (QPushButton *button : {ChooseFile, ImportButton, CloseButton, RemoveEmptyButton})
        button->setAutoDefault(false);
    // Push buttons in a dialog are auto-default from the start, and the one with the focus would
    // take Enter over from this one; the loop above prevents that.
    PreviewButton->setDefault(true);

    // Whatever changes the file, the sheet or the choice asks for a new preview first.
    const auto stale = [this] {
        // Emptying the text matters beyond its look: the handler of RemoveMissing takes an empty
        // preview to mean that there is nothing to refresh.
        ImportButton->setEnabled(false);
        PreviewText->clear();
    };
    connect(FileBox, &QLineEdit::textChanged, this, stale);
    connect(SheetBox, &QComboBox::currentTextChanged, this, stale);
    // editingFinished also comes when the box merely loses the focus. The modified flag limits the
    // listing to text the user typed, and clearing it keeps Enter followed by leaving the box from
    // listing twice, which would put a chosen sheet back to the first.
    connect(FileBox, &QLineEdit::editingFinished, this, [this] {
        if (FileBox->isModified()) {
            FileBox->setModified(false);
            listSheets();
        }
    });
    // A shown preview is made again at once, since the choice changes how the missing students are
    // described. With no file or no preview shown, the handler does nothing, so ticking the box
    // early raises no error about a missing file.
    connect(RemoveMissing, &QCheckBox::toggled, this, [this] {
        if (!FileBox->text().trimmed().isEmpty() && !PreviewText->toPlainText().isEmpty())
            preview();
    });
    connect(ChooseFile, &QPushButton::clicked, this, [this] { chooseFile(); });
    connect(PreviewButton, &QPushButton::clicked, this, [this] { preview(); });
    // The window closes only after a written import. On a failure it stays open with the import
    // button off, so another preview has to come first.
    connect(ImportButton, &QPushButton::clicked, this, [this] {
        if (importStudents())
            accept();
    });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(RemoveEmptyButton, &QPushButton::clicked, this, [this] { removeEmptyPlaces(); });
}

// Opens the store twice: for reading to find the empty places, then for writing once the user has
// agreed. The places found are handed to the removal as its limit, because the school may change
// while the question is open.
bool StudentImportWindow::removeEmptyPlaces()
{
    QString error;
    core::studentimport::EmptyPlaces empty;
    {
        // The block ends before the question is asked, so neither the busy cursor nor the open
        // store lasts while the user decides.
        const widgets::BusyCursor busy;
        std::unique_ptr<core::SchoolStore> store =
            m_installation.openSchool(m_school, core::Installation::Purpose::Read, &error);
        if (!store || !core::studentimport::findEmptyPlaces(*store, &empty, &error)) {
            widgets::showError(this, error);
            return false;
        }
    }
    if (empty.isEmpty()) {
        widgets::showNotice(
            this, QStringLiteral("ليس في %1 صف ولا فصل بلا طلاب، فلم يُحذف شيء").arg(m_schoolName));
        return false;
    }
    // Only the nouns with a count: "يحذف 3 فصول بلا طلاب ولا غياب؟"
    const auto counts = [](const core::studentimport::EmptyPlaces &places) {
        QStringList parts;
        // A kind with no entries is left out: 0 grades and 3 classes give one part, and 2 grades
        // and 3 classes give two parts joined by the Arabic "and".
        if (!places.grades.isEmpty())
            parts << core::stores::counted(places.grades.size(), core::studentimport::gradeNoun());
        if (!places.classes.isEmpty())
            parts << core::stores::counted(places.classes.size(), core::studentimport::classNoun());
        return parts.join(QStringLiteral(" و"));
    };
    // Both values go into one arg() call, which replaces the markers in a single pass; a "%1"
    // inside a class name is therefore left as it is.
    if (!widgets::askYesNo(this, QStringLiteral("يحذف %1 بلا طلاب ولا غياب؟\n%2")
                                     .arg(counts(empty), empty.lines.join(QLatin1Char('\n')))))
        return false;
    const widgets::BusyCursor busy;
    std::unique_ptr<core::SchoolStore> store =
        m_installation.openSchool(m_school, core::Installation::Purpose::Write, &error);
    if (!store) {
        widgets::showError(this, error);
        return false;
    }
    core::studentimport::EmptyPlaces removed;
    const core::writing::Result result =
        core::studentimport::removeEmptyPlaces(*store, &removed, &empty);
    if (!result.saved()) {
        widgets::showError(this, result.message);
        return false;
    }
    // A saved result can still have removed nothing, when each place asked about has gained
    // students since. m_imported is then left as it was.
    if (removed.isEmpty()) {
        widgets::showNotice(this, QStringLiteral("لم يُحذف شيء: صار فيما سُئل عنه طلاب"));
        return false;
    }
    // The window stays open after a removal and may later be closed with the close button, so this
    // flag, not the dialog's result, tells that the school changed. It is never set back.
    m_imported = true;
    widgets::showNotice(
        this, QStringLiteral("حُذف من %1 %2:\n%3")
                  .arg(m_schoolName, counts(removed), removed.lines.join(QLatin1Char('\n'))));
    return true;
}

void StudentImportWindow::chooseFile()
{
    const QString file = widgets::existingFile(
        this, QStringLiteral("ملف قائمة الطلاب"), QDir::fromNativeSeparators(FileBox->text()),
        QStringLiteral("جداول الطلاب (*.xlsx *.xls *.ods *.csv);;كل الملفات (*)"));
    // An empty name means no file was chosen; the file, sheet and preview stay as they were.
    if (file.isEmpty())
        return;
    // setText raises textChanged, which drops the old preview, but leaves the box unmodified, so
    // leaving it later does not list the sheets again. They are listed here instead, before the
    // preview, which reads the sheet's name from SheetBox.
    FileBox->setText(QDir::toNativeSeparators(file));
    listSheets();
    preview();
}

void StudentImportWindow::listSheets()
{
    // The old file's sheets go first, whatever comes of reading the new one. A file with a single
    // sheet leaves the list empty, and the box then shows its placeholder for the first sheet.
    SheetBox->clear();
    QStringList sheets;
    QString error;
    // A file that cannot be read says why at its preview.
    if (!core::studentimport::sheetNames(QDir::fromNativeSeparators(FileBox->text().trimmed()),
                                         &sheets, &error) ||
        sheets.size() < 2)
        return;
    // The first sheet, as an import without a sheet reads, shown chosen.
    SheetBox->addItems(sheets);
    SheetBox->setCurrentIndex(0);
}

bool StudentImportWindow::preview()
{
    return run(false);
}

bool StudentImportWindow::importStudents()
{
    return run(true);
}

// An import does not reuse the plan of the preview: it reads the file and the school anew and
// writes the plan it has just made. A problem that appeared since the preview therefore stops it
// before anything is written.
bool StudentImportWindow::run(bool write)
{
    // Turned off before anything can fail, so each early return leaves it off.
    ImportButton->setEnabled(false);
    // The box shows the path with the system's separators, while Qt works with slashes: on Windows
    // "C:\lists\a.xlsx" becomes "C:/lists/a.xlsx".
    const QString file = QDir::fromNativeSeparators(FileBox->text().trimmed());
    if (file.isEmpty()) {
        widgets::showError(this, QStringLiteral("اختر ملف قائمة الطلاب أولاً"));
        return false;
    }
    const widgets::BusyCursor busy;
    QString error;
    // A preview opens the store for reading only. An import opens it for writing before planning,
    // so that the plan is made and written through the same store.
    std::unique_ptr<core::SchoolStore> store = m_installation.openSchool(
        m_school, write ? core::Installation::Purpose::Write : core::Installation::Purpose::Read,
        &error);
    if (!store) {
        widgets::showError(this, error);
        return false;
    }
    core::studentimport::Plan plan;
    QVector<core::studentimport::Problem> problems;
    // False means that no plan could be made at all. Faults in the sheet itself come back in
    // problems with a true result and are handled below.
    if (!core::studentimport::planSheet(*store, file, SheetBox->currentText().trimmed(),
                                        RemoveMissing->isChecked(), &plan, &problems, &error)) {
        PreviewText->clear();
        widgets::showError(this, error);
        return false;
    }

    QStringList lines;
    if (!problems.isEmpty()) {
        lines << QStringLiteral("في الملف %1، فلا يُكتب شيء حتى تُصلح:")
                     .arg(core::stores::counted(problems.size(), core::stores::problemNoun()));
        // A row of 0 or less marks a problem that belongs to no single row, so only its text is
        // shown; a problem in row 7 gets that number in front.
        for (const core::studentimport::Problem &p : std::as_const(problems))
            lines << (p.row > 0 ? QStringLiteral("السطر %1: ").arg(p.row) : QString()) + p.text;
        PreviewText->setPlainText(lines.join(QLatin1Char('\n')));
        return false;
    }
    const auto list = [&lines](const QString &title, const QStringList &items) {
        lines << title.arg(core::stores::counted(items.size(), core::stores::studentNoun()));
        for (const QString &item : items)
            lines << QStringLiteral("    ") + item;
    };
    // These headings appear even with a count of 0, so the user sees that nothing of the kind
    // changes; the dates below are listed only when there are some.
    list(QStringLiteral("يضاف %1:"), plan.added);
    list(QStringLiteral("ينقل إلى فصل آخر %1:"), plan.moved);
    list(QStringLiteral("يتغير اسم %1:"), plan.renamed);
    if (!plan.dated.isEmpty())
        list(QStringLiteral("يُحفظ تاريخ التحاق أو انتقال %1:"), plan.dated);
    // The missing students are listed in both cases. The heading tells whether they will be
    // written as having left on plan.leftOn or stay in the school.
    list(RemoveMissing->isChecked()
             ? QStringLiteral("ليس في الملف من طلاب المدرسة %1، فيُكتب منتقلاً منها يوم ") +
                   plan.leftOn + QStringLiteral(" (ويبقى غيابه):")
             : QStringLiteral("ليس في الملف من طلاب المدرسة %1، ويبقى في المدرسة:"),
         plan.missing);
    lines << QStringLiteral("صفوف جديدة: %1، فصول جديدة: %2")
                 .arg(plan.changes.newGrades.size())
                 .arg(plan.changes.newClasses.size());
    for (const QString &line : std::as_const(plan.made))
        lines << QStringLiteral("    ") + line;
    // Set for an import too, so the list of changes remains visible if the write then fails.
    PreviewText->setPlainText(lines.join(QLatin1Char('\n')));
    if (!write) {
        ImportButton->setEnabled(true);
        return true;
    }

    if (!core::studentimport::writePlan(*store, plan, &error)) {
        widgets::showError(this, error);
        return false;
    }
    m_imported = true;
    // plan.missing is filled even when those students stay, so the last count depends on
    // plan.leftOn: 4 missing students with no leaving date are reported as 0 moved away.
    widgets::showNotice(
        this, QStringLiteral("كُتبت التغييرات في %1: أضيف %2، ونُقل %3، وتغير "
                             "اسم %4، وكُتب منتقلاً %5.")
                  .arg(m_schoolName,
                       core::stores::counted(plan.added.size(), core::stores::studentNoun()),
                       core::stores::counted(plan.moved.size(), core::stores::studentNoun()),
                       core::stores::counted(plan.renamed.size(), core::stores::studentNoun()),
                       core::stores::counted(plan.leftOn.isEmpty() ? 0 : int(plan.missing.size()),
                                             core::stores::studentNoun())));
    return true;
}

} // namespace gui
