// The main window always shows the truth: a refused or failed step leaves no roll of
// another school, scope or date on screen, and every write goes to the school shown.
#include "fixture.h"
#include "guitest.h"

#include "core/stores/numbers.h"
#include "gui/report/form1.h"
#include "gui/widgets/filedialogs.h"
#include "gui/widgets/outputmenu.h"
#include "gui/widgets/translations.h"
#include "gui/widgets/usersettings.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using fixture::absence;
using fixture::studentNamed;

namespace {

const QString kSaad = QStringLiteral("سعد علي فهد الحربي");
const QString kBadr = QStringLiteral("بدر علي فهد الحربي");
const QString kFahd = QStringLiteral("فهد علي فهد الحربي");

// Class 1 of grade 1: Saad (101), Badr (102, absent on 10/2/1446), Fahd (103).
sample::SchoolData school()
{
    sample::SchoolData d = fixture::basicSchool();
    d.students = {studentNamed(1, 1, kSaad, "101"), studentNamed(1, 1, kBadr, "102"),
                  studentNamed(1, 1, kFahd, "103")};
    d.weeks = {fixture::week(2, 1446, 2, 8, 1446, 2, 12, QStringLiteral("1"), 1)};
    d.absences = {absence("102", 1.0, 10, 2, 1446)};
    return d;
}

void setDate(gui::FrmMain &w, const QString &day, const QString &month, const QString &year)
{
    w.Text1[0]->setText(day);
    w.Text1[1]->setText(month);
    w.Text1[2]->setText(year);
}

bool rollEnabled(const gui::FrmMain &w)
{
    return w.List7->isEnabled() && w.List5->isEnabled();
}

bool rename(const QString &path, const QString &from, const QString &to)
{
    fixture::query(path, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to));
    return fixture::query(
               path, QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'").arg(to))
               .size() == 1;
}

} // namespace

class TestScreen : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty()); }
    void failedSchoolChoiceKeepsSchoolAndRoll();
    void failedRefreshShowsNoRoll();
    void failedScopeChoiceKeepsScope();
    void oneClickAfterARefusedClick();
    void refreshRefusesADateNotInTheCalendar();
    void recordEmptyNumber();
    void twoDesksOneRow();
    void errorBoxSpeaksArabic();
    void accessInstallationOffersConversion_data();
    void accessInstallationOffersConversion();
    void absenceListSavedFromTheWindow();
    void reportSavedFromTheWindow();
    void saveOffersWhatItHoldsInTheLastFolder();
    void saveDialogAndSavedBoxInArabic();
    void overwritingIsAskedFirst();
    void windowFontsNameOnlyInstalledFamilies();

public slots:
    // Stands for the desktop's program that opens a saved file.
    void openFile(const QUrl &url) { m_opened.append(url); }

private:
    QList<QUrl> m_opened;
    std::unique_ptr<gui::FrmMain> open(fixture::Installation &inst, bool refresh = true)
    {
        auto w = std::make_unique<gui::FrmMain>(inst.dir());
        if (!w->load())
            return nullptr;
        if (refresh) {
            setDate(*w, QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("1446"));
            w->Command3->click();
        }
        return w;
    }
};

void TestScreen::failedSchoolChoiceKeepsSchoolAndRoll()
{
    fixture::Installation inst;
    QVERIFY(inst.write({{QStringLiteral("الأولى"), QStringLiteral("1")},
                        {QStringLiteral("الثانية"), QStringLiteral("12")}},
                       {school(), school()}));
    const QString second = inst.dir() + QStringLiteral("m12TIBR.mdb");
    fixture::query(second, QStringLiteral("DROP TABLE st_fosool"));
    ErrorRecorder errors;
    auto w = open(inst);
    QVERIFY(w);
    const QStringList present = texts(w->List7);
    QCOMPARE(present, (QStringList{kSaad, kFahd}));

    w->Combo4->setCurrentIndex(1);
    emit w->Combo4->activated(1);
    QCOMPARE(errors.messages.size(), 1);
    QCOMPARE(errors.messages.at(0).section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("تعذر قراءة فصول الصف من ملف المدرسة «الثانية»"));
    QVERIFY(errors.messages.at(0).contains(QStringLiteral("st_fosool")));
    QCOMPARE(w->Combo4->currentIndex(), 0);
    QCOMPARE(w->SchoolDbPath(), inst.dir() + QStringLiteral("m1TIBR.mdb"));
    QCOMPARE(texts(w->List7), present);
    QVERIFY(rollEnabled(*w));

    // Recording now writes into the school shown, not into the one refused.
    check(w->List7, kSaad);
    w->Command1->click();
    QCOMPARE(fixture::query(inst.dir() + QStringLiteral("m1TIBR.mdb"),
                            "SELECT * FROM st_gheyab WHERE numberh = '101'")
                 .size(),
             1);
    QCOMPARE(fixture::query(second, "SELECT * FROM st_gheyab").size(), 1);
    w->close();
}

void TestScreen::failedRefreshShowsNoRoll()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    ErrorRecorder errors;
    auto w = open(inst);
    QVERIFY(w);
    QCOMPARE(texts(w->List5), QStringList{kBadr});

    // Another date whose roll cannot be read: no roll at all, not the old one.
    QVERIFY(rename(inst.singleSchoolPath(), QStringLiteral("st_gheyab"), QStringLiteral("away")));
    w->Text1[0]->setText(QStringLiteral("11"));
    w->Command3->click();
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY(errors.messages.at(0).startsWith(
        QStringLiteral("تعذر قراءة كشف الطلاب وغيابهم من ملف المدرسة\n")));
    QCOMPARE(w->List7->count() + w->List5->count(), 0);
    QVERIFY(!w->List7->isEnabled());
    QVERIFY(!w->List5->isEnabled());
    QVERIFY(!w->Command1->isEnabled());
    QVERIFY(!w->Command2->isEnabled());
    QCOMPARE(w->Text1[0]->text(), QStringLiteral("11"));
    QCOMPARE(labels(*w), (QStringList{"0", "0", "0", "100  %"}));

    // Once the store reads again, one refresh shows the roll.
    QVERIFY(rename(inst.singleSchoolPath(), QStringLiteral("away"), QStringLiteral("st_gheyab")));
    w->Text1[0]->setText(QStringLiteral("10"));
    w->Command3->click();
    QCOMPARE(errors.messages.size(), 1);
    QCOMPARE(texts(w->List5), QStringList{kBadr});
    QVERIFY(rollEnabled(*w));
    w->close();
}

void TestScreen::failedScopeChoiceKeepsScope()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    ErrorRecorder errors;
    auto w = open(inst);
    QVERIFY(w);
    QVERIFY(rename(inst.singleSchoolPath(), QStringLiteral("st_student"), QStringLiteral("away")));
    w->Check2->click();
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY(!w->Check2->isChecked());
    QVERIFY(w->Combo2->isEnabled());
    QVERIFY(w->Check1->isEnabled());
    QCOMPARE(texts(w->List7), (QStringList{kSaad, kFahd}));
    QCOMPARE(labels(*w), (QStringList{"2", "1", "3", "33.333  %"}));
    QVERIFY(rollEnabled(*w));
    w->close();
}

void TestScreen::oneClickAfterARefusedClick()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    ErrorRecorder errors;
    auto w = open(inst, false);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->Text1[0]->setFocus();
    w->Text1[0]->setText(QStringLiteral("45"));
    // The press is refused; its release happens while the error box is up, so the
    // button never gets it.
    QTest::mousePress(w->Command3, Qt::LeftButton);
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY(!rollEnabled(*w));

    w->Text1[0]->setText(QStringLiteral("10"));
    w->Text1[1]->setText(QStringLiteral("2"));
    w->Text1[2]->setText(QStringLiteral("1446"));
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY(rollEnabled(*w));
    QCOMPARE(texts(w->List5), QStringList{kBadr});
    w->close();
}

void TestScreen::refreshRefusesADateNotInTheCalendar()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    ErrorRecorder errors;
    auto w = open(inst);
    QVERIFY(w);
    const int week = w->Combo3[1]->currentIndex();
    QCOMPARE(week, 2);
    w->setCombo3(1, 5);
    // 30 Shaban 1446 does not exist: every box passes its own check, the date does not.
    setDate(*w, QStringLiteral("30"), QStringLiteral("8"), QStringLiteral("1446"));
    w->Command3->click();
    QCOMPARE(errors.messages, QStringList{QStringLiteral("هذا التاريخ غير موجود في التقويم")});
    QVERIFY(!rollEnabled(*w));
    QCOMPARE(w->Combo3[1]->currentIndex(), 5); // no presets taken from it
    w->Command1->setEnabled(true);
    check(w->List7, kSaad);
    w->Command1->click();
    QCOMPARE(errors.messages.size(), 2);
    QCOMPARE(fixture::query(inst.singleSchoolPath(), "SELECT * FROM st_gheyab").size(), 1);
    w->close();
}

void TestScreen::recordEmptyNumber()
{
    // A student whose number is the empty text, after a namesake with a number.
    fixture::Installation inst;
    sample::SchoolData d = school();
    d.students.append(studentNamed(1, 1, kSaad, QString(QLatin1String(""))));
    QVERIFY(inst.writeSingle(d));
    ErrorRecorder errors;
    auto w = open(inst);
    QVERIFY(w);
    QCOMPARE(texts(w->List7), (QStringList{kSaad, kSaad, kFahd}));
    for (int i = 0; i < w->List7->count(); ++i) {
        if (w->List7->text(i) == kSaad && numberOf(w->List7, i).isEmpty())
            w->List7->setChecked(i, true);
    }
    w->Command1->click();
    QVERIFY(errors.messages.isEmpty());
    const auto rows =
        fixture::query(inst.singleSchoolPath(), "SELECT numberh FROM st_gheyab WHERE numberh = ''");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(texts(w->List5), (QStringList{kBadr, kSaad}));
    w->Command3->click();
    QCOMPARE(texts(w->List5), (QStringList{kBadr, kSaad}));
    w->close();
}

void TestScreen::twoDesksOneRow()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    ErrorRecorder errors;
    auto a = open(inst);
    auto b = open(inst);
    QVERIFY(a && b);
    check(a->List7, kFahd);
    a->Command1->click();
    check(b->List7, kFahd);
    b->Command1->click();
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY(errors.messages.at(0).contains(kFahd));
    QCOMPARE(texts(b->List5), (QStringList{kBadr, kFahd}));
    QCOMPARE(
        fixture::query(inst.singleSchoolPath(), "SELECT * FROM st_gheyab WHERE numberh = '103'")
            .size(),
        1);
    a->close();
    b->close();
}

void TestScreen::errorBoxSpeaksArabic()
{
    QVERIFY(gui::widgets::installQtArabic());
    QString button, text;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        button = box->button(QMessageBox::Ok)->text();
        text = box->text();
        box->accept();
    });
    gui::widgets::showError(nullptr, QStringLiteral("تعذر قراءة فصول الصف من ملف m12TIBR.mdb"));
    QCOMPARE(button.remove(QLatin1Char('&')), QStringLiteral("موافق"));
    QCOMPARE(text, QStringLiteral("تعذر قراءة فصول الصف من ملف m12TIBR.mdb"));
    // Qt's own standard texts are Arabic too (Cancel, in every standard dialog).
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    QVERIFY(cancel != QLatin1String("Cancel"));
    QVERIFY2(cancel.at(0).script() == QChar::Script_Arabic, qPrintable(cancel));
}

void TestScreen::accessInstallationOffersConversion_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("message");
    QTest::newRow("declined") << false << QStringLiteral("--import-access");
    // A sample Access file has no MAR1: the conversion is refused and nothing moves.
    QTest::newRow("accepted, refused") << true << QStringLiteral("لم يُحوَّل شيء");
}

void TestScreen::accessInstallationOffersConversion()
{
    QFETCH(bool, yes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString rep3 = dir.filePath(QStringLiteral("REP3.mdb"));
    QVERIFY(QFile::copy(QStringLiteral(SAMPLES_DIR "/testV2000.mdb"), rep3));
    QFile original(rep3);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    ErrorRecorder errors;
    gui::widgets::setNextAnswer(yes);
    gui::FrmMain w(dir.path());
    QVERIFY(!w.load());
    QCOMPARE(errors.messages.size(), 2);
    QVERIFY(errors.messages.at(0).contains(QStringLiteral("بصيغة Access القديمة")));
    QVERIFY2(errors.messages.at(1).contains(message), qPrintable(errors.messages.at(1)));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), before);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("access-originals"))));
}

namespace {

// Runs the action of a window's print menu, answering the save dialog with path.
// The path offered is kept in offered, and the path told saved in saved.
void saveThrough(QWidget *window, const QString &action, const QString &path,
                 QString *offered = nullptr, QString *saved = nullptr)
{
    gui::widgets::setFileChooser([path, offered](const QString &proposed, const QString &) {
        if (offered)
            *offered = proposed;
        return path;
    });
    gui::widgets::setSavedNotice([saved](const QString &where) {
        if (saved)
            *saved = where;
    });
    auto *found = window->findChild<QAction *>(action);
    QVERIFY(found);
    found->trigger();
    gui::widgets::setFileChooser({});
    gui::widgets::setSavedNotice({});
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

void TestScreen::absenceListSavedFromTheWindow()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    ErrorRecorder errors;
    auto w = open(inst);
    QVERIFY(w);
    QVERIFY(w->PrintAbsences->isVisible() || !w->isVisible());
    // The same actions on the absent list: the three outputs, the school's name, then the
    // follow-up of absences.
    QStringList names;
    for (const QAction *a : w->List5->actions()) {
        if (!a->isSeparator())
            names.append(a->objectName());
    }
    QCOMPARE(names, (QStringList{"printAction", "pdfAction", "spreadsheetAction",
                                 "schoolHeadingAction", "closedPeriodsAction", "followUpAction"}));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("day.csv"));
    saveThrough(w.get(), QStringLiteral("spreadsheetAction"), csv);
    QVERIFY(errors.messages.isEmpty());
    const QString text = fileText(csv);
    QVERIFY(text.contains(kBadr));
    QVERIFY(!text.contains(kSaad)); // present
    QVERIFY(text.contains(QStringLiteral("10/02/1446")));

    // A name without an extension gets the PDF's.
    saveThrough(w.get(), QStringLiteral("pdfAction"), dir.filePath(QStringLiteral("day")));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("day.pdf"))));

    // After a roll that could not be read there is nothing to print.
    fixture::query(inst.singleSchoolPath(), QStringLiteral("DROP TABLE st_student"));
    w->Text1[0]->setText(QStringLiteral("11"));
    w->Command3->click();
    errors.messages.clear();
    saveThrough(w.get(), QStringLiteral("spreadsheetAction"),
                dir.filePath(QStringLiteral("x.csv")));
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.csv"))));
    w->close();
}

void TestScreen::reportSavedFromTheWindow()
{
    fixture::Installation inst;
    sample::SchoolData d = school();
    d.absences.append(absence("102", 2.0, 11, 2, 1446, {{"othr", 1}, {"remark", "زيارة"}}));
    QVERIFY(inst.write({{QStringLiteral("ثانوية الفيصل"), QStringLiteral("1")}}, {d}));
    core::Register reg(inst.dir());
    QString error;
    QVERIFY2(openFirstClass(reg, &error), qPrintable(error));
    ErrorRecorder errors;
    gui::Form1 f(reg);
    QVERIFY(f.load());
    QVERIFY(f.PrintReport);
    QTemporaryDir dir;
    // Nothing shown yet: nothing to print, and the user is told.
    saveThrough(&f, QStringLiteral("spreadsheetAction"), dir.filePath(QStringLiteral("a.csv")));
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.csv"))));
    errors.messages.clear();
    // The student and term shown: Badr, both terms. Then the term is changed without
    // "عرض": the file is still what the grid shows.
    QCOMPARE(f.List1->currentItem()->text(), kBadr);
    f.Command1->click();
    f.Combo1->setCurrentIndex(2);
    const QString csv = dir.filePath(QStringLiteral("b.csv"));
    saveThrough(&f, QStringLiteral("spreadsheetAction"), csv);
    QVERIFY(errors.messages.isEmpty());
    const QString text = fileText(csv);
    QVERIFY(text.contains(kBadr));
    QVERIFY(text.contains(QStringLiteral("رقم الطالب: 102")));
    QVERIFY(text.contains(QStringLiteral("ثانوية الفيصل")));
    QVERIFY(text.contains(QStringLiteral("1446/2/10")));
    QVERIFY(text.contains(QStringLiteral("زيارة")));
    QVERIFY(text.contains(QStringLiteral("مجموع أيام الغياب,2")));
    QVERIFY(text.contains(QStringLiteral("الفصل الدراسي: الفصلين")));
}

// The save dialog offers a name that says what the file holds, in the folder a file was
// last saved in, also in a window opened later; the user is told where the file went.
void TestScreen::saveOffersWhatItHoldsInTheLastFolder()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    gui::widgets::userSettings().remove(QStringLiteral("files/lastFolder"));
    ErrorRecorder errors;
    QTemporaryDir chosen;
    QString offered, saved;
    {
        auto w = open(inst);
        QVERIFY(w);
        const QString first = gui::widgets::startFolder(); // nothing saved yet
        QVERIFY(first != chosen.path());
        const QString pdf = chosen.filePath(QStringLiteral("day.pdf"));
        saveThrough(w.get(), QStringLiteral("pdfAction"), pdf, &offered, &saved);
        QVERIFY(errors.messages.isEmpty());
        QCOMPARE(offered,
                 QDir(first).filePath(QStringLiteral("الغياب اليومي 10-2-1446 - الأول - أ.pdf")));
        QCOMPARE(saved, pdf);
        QVERIFY(QFile::exists(pdf));
        saveThrough(w.get(), QStringLiteral("spreadsheetAction"),
                    chosen.filePath(QStringLiteral("day.xlsx")), &offered, &saved);
        QCOMPARE(QFileInfo(offered).absolutePath(), chosen.path());
        QCOMPARE(QFileInfo(offered).fileName(),
                 QStringLiteral("الغياب اليومي 10-2-1446 - الأول - أ.xlsx"));
        w->close();
    }
    // The report of a student, from a window opened afterwards: the same folder.
    core::Register reg(inst.dir());
    QString error;
    QVERIFY2(openFirstClass(reg, &error), qPrintable(error));
    gui::Form1 f(reg);
    QVERIFY(f.load());
    QVERIFY(f.showStudent(QStringLiteral("102")));
    saveThrough(&f, QStringLiteral("pdfAction"), chosen.filePath(QStringLiteral("r.pdf")),
                &offered);
    QCOMPARE(offered, chosen.filePath(QStringLiteral("غياب طالب - %1 - 102.pdf").arg(kBadr)));
    // A folder that is gone is not offered.
    QVERIFY(chosen.remove());
    QVERIFY(gui::widgets::startFolder() != chosen.path());
    QVERIFY(QFileInfo(gui::widgets::startFolder()).isDir());
    QVERIFY(errors.messages.isEmpty());
}

// The dialog is Qt's own, right to left, in Arabic with nothing cut, and opens in the
// folder last saved in with the name offered; the box after it says where the file
// went and opens it.
void TestScreen::saveDialogAndSavedBoxInArabic()
{
    QVERIFY(gui::widgets::installQtArabic());
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    ErrorRecorder errors;
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    QFile other(folder.filePath(QStringLiteral("a.pdf")));
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write(QByteArray(2048, 'x')) == 2048);
    other.close();
    gui::widgets::userSettings().setValue(QStringLiteral("files/lastFolder"), folder.path());
    auto w = open(inst);
    QVERIFY(w);

    struct Seen
    {
        bool qtOwn = false, rightToLeft = false;
        QString folder, name;
        QStringList english, cut, buttons;
        QStringList subRow, fileRow;
        QString boxText;
        QStringList boxButtons;
    } seen;
    bool busy = false, dialogDone = false, boxDone = false;
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (busy)
            return;
        busy = true;
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && !dialogDone) {
            dialogDone = true;
            seen.qtOwn = dialog->testOption(QFileDialog::DontUseNativeDialog);
            seen.rightToLeft = dialog->layoutDirection() == Qt::RightToLeft;
            seen.folder = dialog->directory().absolutePath();
            auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            seen.name = nameEdit ? nameEdit->text() : QString();
            for (QLabel *label : dialog->findChildren<QLabel *>()) {
                if (label->isVisibleTo(dialog) && label->text().contains(latin))
                    seen.english.append(label->text());
            }
            for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
                if (!button->isVisibleTo(dialog) || button->text().isEmpty())
                    continue;
                if (button->text().contains(latin))
                    seen.english.append(button->text());
                if (button->width() < button->sizeHint().width())
                    seen.cut.append(button->text());
                if (qobject_cast<QDialogButtonBox *>(button->parentWidget()))
                    seen.buttons.append(button->text());
            }
            // The folder's rows, once the dialog has read them.
            auto *details = dialog->findChild<QTreeView *>();
            const auto rowOf = [details](const QString &name) {
                QStringList cells;
                QAbstractItemModel *m = details ? details->model() : nullptr;
                for (int r = 0; m && r < m->rowCount(details->rootIndex()); ++r) {
                    if (m->index(r, 0, details->rootIndex()).data().toString() != name)
                        continue;
                    for (int c = 1; c < 4; ++c)
                        cells.append(m->index(r, c, details->rootIndex()).data().toString());
                }
                return cells;
            };
            for (int i = 0; i < 250 && (rowOf("sub").isEmpty() || rowOf("a.pdf").isEmpty()); ++i)
                QTest::qWait(20);
            seen.subRow = rowOf(QStringLiteral("sub"));
            seen.fileRow = rowOf(QStringLiteral("a.pdf"));
            if (nameEdit)
                nameEdit->setText(QStringLiteral("saved"));
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept(), as its button
        } else if (auto *box = qobject_cast<QMessageBox *>(modal);
                   box && box->objectName() == QLatin1String("savedBox") && !boxDone) {
            boxDone = true;
            seen.boxText = box->text();
            QAbstractButton *open = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                seen.boxButtons.append(button->text());
                if (button->objectName() == QLatin1String("openFile"))
                    open = button;
            }
            if (open)
                open->click();
            else
                box->reject();
        } else if (modal) {
            modal->close(); // no other window is expected: the test goes on and fails
        }
        busy = false;
    });
    driver.start(20);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openFile");
    m_opened.clear();
    w->findChild<QAction *>(QStringLiteral("pdfAction"))->trigger();
    driver.stop();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    w->close();

    QVERIFY(dialogDone && boxDone);
    QVERIFY(seen.qtOwn);
    QVERIFY(seen.rightToLeft);
    QCOMPARE(seen.folder, QDir(folder.path()).absolutePath());
    QCOMPARE(seen.name, QStringLiteral("الغياب اليومي 10-2-1446 - الأول - أ.pdf"));
    QVERIFY2(seen.english.isEmpty(), qPrintable(seen.english.join(QLatin1Char('|'))));
    QVERIFY2(seen.cut.isEmpty(), qPrintable(seen.cut.join(QLatin1Char('|'))));
    seen.buttons.sort();
    QCOMPARE(seen.buttons, (QStringList{QStringLiteral("إلغاء"), QStringLiteral("حفظ")}));
    // Size, kind and date in Arabic words and Hijri, not "Folder", "KiB" or "Dec".
    QCOMPARE(seen.subRow.size(), 3);
    QCOMPARE(seen.subRow.at(1), QStringLiteral("مجلد"));
    QCOMPARE(seen.fileRow, (QStringList{QStringLiteral("2.0 كيلوبايت"), QStringLiteral("ملف PDF"),
                                        gui::widgets::timeText(QFileInfo(other).lastModified())}));
    QVERIFY(!seen.subRow.at(2).contains(latin));
    QVERIFY(seen.subRow.at(2).contains(QString::number(core::details::today().year)));
    // The date as the program writes every date: day and month in two digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}$"))
                 .match(seen.subRow.at(2))
                 .hasMatch(),
             qPrintable(seen.subRow.at(2)));

    const QString savedPath = folder.filePath(QStringLiteral("saved.pdf"));
    QVERIFY(QFile::exists(savedPath));
    // The name and the folder isolated from the Arabic lines around them, so that each
    // reads as typed.
    QCOMPARE(
        seen.boxText.split(QLatin1Char('\n')).mid(1),
        (QStringList{
            core::stores::isolated(QStringLiteral("saved.pdf")), QStringLiteral("في المجلد:"),
            core::stores::isolated(QDir::toNativeSeparators(QDir(folder.path()).absolutePath()))}));
    QCOMPARE(seen.boxButtons, (QStringList{QStringLiteral("فتح الملف"), QStringLiteral("إغلاق")}));
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(savedPath)});
    QVERIFY(errors.messages.isEmpty());
    QCOMPARE(gui::widgets::userSettings().value(QStringLiteral("files/lastFolder")).toString(),
             QFileInfo(savedPath).absolutePath());
}

// Saving over a file asks first: "no" opens the dialog again and the file stays as it
// was; "yes" replaces it.
void TestScreen::overwritingIsAskedFirst()
{
    fixture::Installation inst;
    QVERIFY(inst.writeSingle(school()));
    ErrorRecorder errors;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("day.pdf"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    gui::widgets::userSettings().setValue(QStringLiteral("files/lastFolder"), folder.path());
    auto w = open(inst);
    QVERIFY(w);
    QString saved;
    gui::widgets::setSavedNotice([&saved](const QString &where) { saved = where; });
    // Each time the dialog shows: the name "day" and the accept button; the second time
    // (after "no") the cancel button.
    int shown = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (++shown == 2) {
            static_cast<QDialog *>(dialog)->reject();
            return;
        }
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("day"));
        static_cast<QDialog *>(dialog)->accept();
    });
    driver.start(20);
    QAction *pdf = w->findChild<QAction *>(QStringLiteral("pdfAction"));
    gui::widgets::setNextAnswer(false);
    pdf->trigger(); // "no", then cancelled
    QCOMPARE(shown, 2);
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY(errors.messages.at(0).contains(QStringLiteral("day.pdf")));
    QVERIFY(saved.isEmpty());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    old.close();

    shown = 3; // from now on every showing accepts
    gui::widgets::setNextAnswer(true);
    pdf->trigger(); // "yes"
    driver.stop();
    QCOMPARE(errors.messages.size(), 2);
    QCOMPARE(saved, path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QVERIFY(old.readAll().startsWith("%PDF"));
    gui::widgets::setSavedNotice({});
    w->close();
}

// A family that is not installed makes Qt ask fontconfig for its stand-ins at every
// style and script, which cost a third of the start-up: the window's fonts name the
// installed families of their lists only (this machine has Noto Sans Arabic and DejaVu).
void TestScreen::windowFontsNameOnlyInstalledFamilies()
{
    const QSet<QString> installed = [] {
        QSet<QString> names;
        for (const QString &family : QFontDatabase::families())
            names.insert(family.toLower());
        return names;
    }();
    for (const QFont &font : {gui::widgets::arialBold12(), gui::widgets::tahoma1425(),
                              gui::widgets::msSansSerif975()}) {
        QVERIFY(!font.families().isEmpty());
        for (const QString &family : font.families())
            QVERIFY2(installed.contains(family.toLower()), qPrintable(family));
        QCOMPARE(font.families().first(), font.family());
    }
}

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
