// The main window always shows the truth: a refused or failed step leaves no roll of
// another school, scope or date on screen, and every write goes to the school shown.
#include "fixture.h"
#include "guitest.h"

#include "gui/report/form1.h"
#include "gui/widgets/outputmenu.h"
#include "gui/widgets/translations.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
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

void setDate(FrmMain &w, const QString &day, const QString &month, const QString &year)
{
    w.Text1[0]->setText(day);
    w.Text1[1]->setText(month);
    w.Text1[2]->setText(year);
}

bool rollEnabled(const FrmMain &w)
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

private:
    std::unique_ptr<FrmMain> open(fixture::Installation &inst, bool refresh = true)
    {
        auto w = std::make_unique<FrmMain>(inst.dir());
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
             QStringLiteral("تعذر قراءة فصول الصف من ملف m12TIBR.mdb"));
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
        QStringLiteral("تعذر قراءة كشف الطلاب وغيابهم من ملف maTIBR.mdb\n")));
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
        if (w->List7->item(i)->text() == kSaad && numberOf(w->List7->item(i)).isEmpty())
            w->List7->item(i)->setCheckState(Qt::Checked);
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
    QVERIFY(translations::installQtArabic());
    QString button, text;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        button = box->button(QMessageBox::Ok)->text();
        text = box->text();
        box->accept();
    });
    errorbox::show(nullptr, QStringLiteral("تعذر قراءة فصول الصف من ملف m12TIBR.mdb"));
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
    errorbox::setNextAnswer(yes);
    FrmMain w(dir.path());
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
void saveThrough(QWidget *window, const QString &action, const QString &path)
{
    outputmenu::setFileChooser([path](const QString &, const QString &) { return path; });
    auto *found = window->findChild<QAction *>(action);
    QVERIFY(found);
    found->trigger();
    outputmenu::setFileChooser({});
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
                                 "schoolHeadingAction", "followUpAction"}));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("day.csv"));
    saveThrough(w.get(), QStringLiteral("spreadsheetAction"), csv);
    QVERIFY(errors.messages.isEmpty());
    const QString text = fileText(csv);
    QVERIFY(text.contains(kBadr));
    QVERIFY(!text.contains(kSaad)); // present
    QVERIFY(text.contains(QStringLiteral("10/2/1446")));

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
    QVERIFY(inst.writeSingle(d));
    ErrorRecorder errors;
    Form1 f({kSaad, kBadr}, {QStringLiteral("101"), QStringLiteral("102")}, inst.singleSchoolPath(),
            nullptr, QStringLiteral("ثانوية الفيصل"));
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

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
