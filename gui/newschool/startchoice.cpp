/*
 * Asks what to do when the data folder holds no installation, and which schools a new one should
 * have. Neither question writes to disk: chooseStart returns a choice and askSchools fills a list,
 * and the start-up loop in FrmMain::findInstallation acts on them. Each question can be answered
 * by a function set beforehand, in which case its dialog is not built. Typed and preset schools
 * both pass through parseSchools, so the same checks apply to both.
 */
#include "gui/newschool/startchoice.h"

#include "core/newinstall/newinstallation.h"
#include "core/stores/numbers.h"
#include "gui/widgets/errorbox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gui::newschool {

namespace {

// One object for the whole program, made on first use. It is returned by reference so that
// setStartChooser can replace what chooseStart later calls.
StartChooser &chooser()
{
    static StartChooser c;
    return c;
}

// The same arrangement for askSchools. The function set here fills a list of "CODE:NAME" texts and
// returns false to cancel.
SchoolsAnswer &schoolsAnswer()
{
    static SchoolsAnswer a;
    return a;
}

// The texts "CODE:NAME" as schools; false with the first refusal.
bool parseSchools(const QStringList &texts, QVector<core::School> *schools, QString *error)
{
    // Cleared because the user may press the write button again after a refusal; otherwise the
    // schools of the first attempt would stay in the list. After a refusal it holds the schools
    // read before the bad one, so it is meant for use only on true.
    schools->clear();
    for (const QString &text : texts) {
        core::School school;
        if (!core::newinstall::parseSchool(text, &school, error))
            return false;
        schools->append(school);
    }
    return true;
}

} // namespace

// The path is cleaned before the separators are changed, because cleanPath returns forward slashes
// and would undo the native ones. On Windows "D:/data//a/../b" becomes "D:\data\b".
QString folderText(const QString &dir)
{
    return core::stores::isolated(QDir::toNativeSeparators(QDir::cleanPath(dir)));
}

// Replaces any chooser set before and holds for every later chooseStart, so it has to be called
// before start-up reaches the question.
void setStartChooser(StartChooser c)
{
    chooser() = std::move(c);
}

void setSchoolsAnswer(SchoolsAnswer answer)
{
    schoolsAnswer() = std::move(answer);
}

StartChoice chooseStart(QWidget *parent, const QString &dataDir, bool accessFound)
{
    // A preset chooser is told only whether Access files were found, and its answer is returned as
    // it is.
    if (chooser())
        return chooser()(accessFound);
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("startChoice"));
    box.setWindowTitle(QStringLiteral("لا يوجد تثبيت في المجلد"));
    box.setLayoutDirection(Qt::RightToLeft);
    box.setIcon(QMessageBox::Question);
    QString text = QStringLiteral("لا يوجد في المجلد %1 الملف REP3.mdb، فلا تثبيت فيه يفتحه "
                                  "البرنامج.")
                       .arg(folderText(dataDir));
    text += accessFound ? QStringLiteral("\nفي المجلد ملفات بصيغة Access القديمة يمكن تحويلها.")
                        : QStringLiteral("\nإن لم يكن للمدرسة تثبيت سابق فابدأ تثبيتاً جديداً، "
                                         "ثم أدخل الطلاب من ملف جدول وأنشئ تقويم الأسابيع.");
    box.setText(text);
    // Stays null when there are no Access files, so the button is not offered; the lines below
    // test for that.
    QPushButton *convert = nullptr;
    if (accessFound)
        convert = box.addButton(QStringLiteral("تحويل ملفات Access"), QMessageBox::AcceptRole);
    QPushButton *fresh =
        box.addButton(QStringLiteral("تثبيت جديد في هذا المجلد…"), QMessageBox::AcceptRole);
    QPushButton *other = box.addButton(QStringLiteral("اختيار مجلد آخر…"), QMessageBox::ActionRole);
    QPushButton *close = box.addButton(QStringLiteral("إغلاق"), QMessageBox::RejectRole);
    // Enter converts when there is something to convert, and otherwise starts a new installation.
    box.setDefaultButton(convert ? convert : fresh);
    // Escape or closing the box counts as this button and so ends in Close, on which
    // findInstallation gives up the start.
    box.setEscapeButton(close);
    box.exec();
    const QAbstractButton *clicked = box.clickedButton();
    // The null test keeps a missing button from matching when clickedButton is null too, which
    // would choose a conversion that was never offered.
    if (convert && clicked == convert)
        return StartChoice::ConvertAccess;
    if (clicked == fresh)
        return StartChoice::NewInstallation;
    if (clicked == other)
        return StartChoice::OtherFolder;
    return StartChoice::Close;
}

// Returns true with the schools in the list, or false when the user cancels. An empty list with
// true is a valid answer: it stands for a single school, as the dialog's text explains.
bool askSchools(QWidget *parent, const QString &dataDir, QVector<core::School> *schools)
{
    QString error;
    if (schoolsAnswer()) {
        QStringList texts;
        // A false from the preset answer is a cancel, so no error is shown, unlike a text that
        // parseSchools refuses.
        if (!schoolsAnswer()(&texts))
            return false;
        if (!parseSchools(texts, schools, &error)) {
            widgets::showError(parent, error);
            return false;
        }
        return true;
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("newInstallation"));
    dialog.setWindowTitle(QStringLiteral("تثبيت جديد"));
    dialog.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(&dialog);
    auto *intro =
        new QLabel(QStringLiteral("يُكتب في المجلد %1 تثبيت جديد فارغ.\n"
                                  "لمدرسة واحدة اترك القائمة فارغة. لعدة مدارس أضف لكل مدرسة رمزها "
                                  "واسمها.")
                       .arg(folderText(dataDir)),
                   &dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto *table = new QTableWidget(0, 2, &dialog);
    table->setObjectName(QStringLiteral("schools"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("رمز المدرسة"), QStringLiteral("اسم المدرسة")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setMinimumWidth(420);
    layout->addWidget(table);
    auto *rows = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("إضافة مدرسة"), &dialog);
    auto *remove = new QPushButton(QStringLiteral("حذف المدرسة"), &dialog);
    add->setObjectName(QStringLiteral("AddSchool"));
    remove->setObjectName(QStringLiteral("RemoveSchool"));
    rows->addWidget(add);
    rows->addWidget(remove);
    rows->addStretch();
    layout->addLayout(rows);
    QObject::connect(add, &QPushButton::clicked, table, [table] {
        const int row = table->rowCount();
        table->insertRow(row);
        // A new row has no items, and editItem needs one to open; with it the user can type the
        // code straight away.
        table->setItem(row, 0, new QTableWidgetItem);
        table->setItem(row, 1, new QTableWidgetItem);
        table->setCurrentCell(row, 0);
        table->setFocus();
        table->editItem(table->item(row, 0));
    });
    // With no current row the index is -1 and the click does nothing.
    QObject::connect(remove, &QPushButton::clicked, table, [table] {
        if (table->currentRow() >= 0)
            table->removeRow(table->currentRow());
    });
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("كتابة التثبيت"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("WriteInstallation"));
    buttons->addButton(QStringLiteral("إلغاء"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Connected to this check and not straight to accept, so a refusal leaves the dialog open with
    // the rows as typed. Capturing by reference works because the dialog runs inside this call,
    // while the locals still exist.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        QStringList texts;
        for (int r = 0; r < table->rowCount(); ++r) {
            const auto cell = [table, r](int c) {
                const QTableWidgetItem *item = table->item(r, c);
                // A cell without an item reads as empty, and so does one holding only spaces.
                return item ? item->text().trimmed() : QString();
            };
            if (cell(0).isEmpty() && cell(1).isEmpty())
                continue; // a row added and left empty
            if (cell(0).isEmpty() || cell(1).isEmpty()) {
                widgets::showError(
                    &dialog, QStringLiteral("اكتب رمز المدرسة واسمها في السطر %1").arg(r + 1));
                return;
            }
            // A code typed on the Arabic keyboard is the number it shows.
            texts << core::stores::westernDigits(cell(0)) + QLatin1Char(':') + cell(1);
        }
        // Rows become the same "CODE:NAME" texts a preset answer gives: code ١٢ with name A is
        // parsed as "12:A". Only the code has its digits converted; the name stays as typed.
        if (!parseSchools(texts, schools, &error)) {
            widgets::showError(&dialog, error);
            return;
        }
        dialog.accept();
    });
    // Cancelling can leave schools filled by an earlier refused attempt, so the caller must go by
    // this result and not by the list.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace gui::newschool
