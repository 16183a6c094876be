// The windows of a school without an older installation: start-up in a folder without
// REP3.mdb, students from a sheet, the week calendar, and a day's work on the
// installation they made.
#include "fixture.h"
#include "guitest.h"
#include "sheetwriter.h"

#include "cli/actions.h"
#include "core/details/datecheck.h"
#include "core/details/hijricalendar.h"
#include "core/installation/installation.h"
#include "core/installation/servermove.h"
#include "core/newinstall/newinstallation.h"
#include "core/schoolcalendar/weekcalendar.h"
#include "core/stores/datadir.h"
#include "core/stores/numbers.h"
#include "gui/newschool/calendarwindow.h"
#include "gui/newschool/startchoice.h"
#include "gui/newschool/studentimportwindow.h"
#include "gui/report/form1.h"
#include "gui/report/reportgrid.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/folderchoice.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The student list of the window tests: two grades, three classes, a number with
// leading zeros and one written as a number cell.
sheetwriter::Rows firstSheet()
{
    return {{QStringLiteral("رقم الطالب"), QStringLiteral("اسم الطالب"), QStringLiteral("الصف"),
             QStringLiteral("الفصل")},
            {QStringLiteral("0012"), QStringLiteral("أحمد علي محمد الحربي"),
             QStringLiteral("الأول"), QStringLiteral("أ")},
            {1234567890.0, QStringLiteral("سعد خالد فهد"), QStringLiteral("الأول"),
             QStringLiteral("ب")},
            {QStringLiteral("14"), QStringLiteral("فهد سالم علي"), QStringLiteral("الثاني"),
             QStringLiteral("أ")}};
}

bool writeSheet(const QString &path, const sheetwriter::Rows &rows)
{
    if (path.endsWith(QLatin1String(".xlsx")))
        return sheetwriter::writeXlsx(path, rows);
    if (path.endsWith(QLatin1String(".xls")))
        return sheetwriter::writeXls(path, rows);
    if (path.endsWith(QLatin1String(".ods")))
        return sheetwriter::writeOds(path, rows);
    return sheetwriter::writeCsv(path, rows, sheetwriter::CsvEncoding::Utf8WithBom);
}

// The school's students as "number|grade|class|full name", sorted.
QStringList rosterTexts(const core::StoreAddress &address)
{
    QString error;
    std::unique_ptr<core::SchoolStore> store =
        core::Installation::openSchool(address, core::Store::Mode::ReadOnly, &error);
    if (!store)
        return {error};
    core::stores::RollScope everyone;
    everyone.wholeSchool = true;
    QVector<core::stores::Student> roster;
    if (!store->readRoster(everyone, &roster, &error))
        return {error};
    QStringList out;
    for (const core::stores::Student &s : roster)
        out << QStringList{s.number, s.grade, s.klass, s.fullName}.join(QLatin1Char('|'));
    out.sort();
    return out;
}

int weekCount(const core::StoreAddress &address)
{
    QString error;
    std::unique_ptr<core::SchoolStore> store =
        core::Installation::openSchool(address, core::Store::Mode::ReadOnly, &error);
    QVector<core::stores::WeekRow> rows;
    if (!store || !store->readWeeks(&rows, &error))
        return -1;
    return rows.size();
}

QStringList weekTexts(const QTableWidget *table)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(r, c)->text();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList weekTexts(const QVector<core::schoolcalendar::Week> &weeks)
{
    QStringList out;
    for (const core::schoolcalendar::Week &w : weeks)
        out << QStringList{QString::number(w.term), QString::number(w.id),
                           core::schoolcalendar::dateText(w.start),
                           core::schoolcalendar::dateText(w.end),
                           core::schoolcalendar::weekImportText(w.weekImport)}
                   .join(QLatin1Char('|'));
    return out;
}

// The date of a day count as the calendar window takes it, in Arabic digits.
QString arabicDate(long dayCount)
{
    QString text = core::schoolcalendar::dateText(core::details::dateOf(dayCount));
    for (QChar &c : text) {
        if (c.isDigit())
            c = QChar(0x0660 + c.digitValue());
    }
    return text;
}

long dayCount(int year, int month, int day)
{
    long count = 0;
    core::details::dayCountFromParts(year, month, day, &count);
    return count;
}

// With DAILY_ABSENCE_SHOTS naming a folder, the window is saved there as a picture, to
// be looked at.
void shot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("DAILY_ABSENCE_SHOTS");
    if (dir.isEmpty())
        return;
    QApplication::processEvents();
    window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Runs step on the modal window of type T once it is shown; false when none came.
template <typename T> void onModal(const std::function<void(T *)> &step, bool *seen)
{
    *seen = false;
    QTimer::singleShot(0, [step, seen] {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!window)
            return;
        *seen = true;
        step(window);
    });
}

} // namespace

class TestNewSchoolWindows : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void startWithoutInstallation_data();
    void startWithoutInstallation();
    void conversionBesideASchoolFileOpens();
    void schoolsWindow();
    void sheetsOfTheFileListed();
    void importWindowListsProblems_data();
    void importWindowListsProblems();
    void reimportKeepsOrRemovesMissing();
    void removeEmptyPlacesAfterAQuestion();
    void calendarWindow();
    void calendarWindowShortHolidays_data();
    void calendarWindowShortHolidays();
    void newSchoolEndToEnd_data();
    void newSchoolEndToEnd();
    void windowsOnServer_data();
    void windowsOnServer();
};

void TestNewSchoolWindows::cleanup()
{
    gui::newschool::setStartChooser({});
    gui::newschool::setSchoolsAnswer({});
    gui::widgets::setFolderChooser({});
    gui::widgets::setNextAnswer(false);
}

void TestNewSchoolWindows::startWithoutInstallation_data()
{
    QTest::addColumn<QStringList>("choices");    // close, new, other, convert
    QTest::addColumn<QStringList>("schools");    // "CODE:NAME"; "-" for a cancelled window
    QTest::addColumn<QString>("accessFile");     // an Access sample copied by this name
    QTest::addColumn<QString>("offered");        // at each question: conversion offered?
    QTest::addColumn<bool>("loads");             // the window opens
    QTest::addColumn<QStringList>("files");      // the folder's files afterwards
    QTest::addColumn<QStringList>("schoolList"); // the school list shown
    QTest::addColumn<QString>("message");        // part of the first box; empty: none
    const QStringList close{QStringLiteral("close")};
    const QStringList newThenClose{QStringLiteral("new"), QStringLiteral("close")};
    const QStringList convertThenClose{QStringLiteral("convert"), QStringLiteral("close")};
    const QStringList rep3AndSchool{QStringLiteral("REP3.mdb"), QStringLiteral("maTIBR.mdb")};
    QTest::newRow("closed") << close << QStringList() << QString() << QStringLiteral("n") << false
                            << QStringList() << QStringList() << QString();
    QTest::newRow("a new installation of one school")
        << QStringList{QStringLiteral("new")} << QStringList() << QString() << QStringLiteral("n")
        << true << rep3AndSchool << QStringList() << QStringLiteral("تثبيت جديد");
    QTest::newRow("a new installation of two schools")
        << QStringList{QStringLiteral("new")}
        << QStringList{QStringLiteral("7:ابتدائية الفاروق"), QStringLiteral("12:متوسطة النور")}
        << QString() << QStringLiteral("n") << true
        << QStringList{QStringLiteral("REP3.mdb"), QStringLiteral("m12TIBR.mdb"),
                       QStringLiteral("m7TIBR.mdb")}
        << QStringList{QStringLiteral("ابتدائية الفاروق"), QStringLiteral("متوسطة النور")}
        << QStringLiteral("تثبيت جديد");
    QTest::newRow("the schools window cancelled, then closed")
        << newThenClose << QStringList{QStringLiteral("-")} << QString() << QStringLiteral("nn")
        << false << QStringList() << QStringList() << QString();
    QTest::newRow("a code that cannot name a file, then closed")
        << newThenClose << QStringList{QStringLiteral("../7:مدرسة")} << QString()
        << QStringLiteral("nn") << false << QStringList() << QStringList()
        << QStringLiteral("لا يصلح اسماً لملف");
    QTest::newRow("another folder")
        << QStringList{QStringLiteral("other")} << QStringList() << QString() << QStringLiteral("n")
        << true << QStringList() << QStringList() << QString();
    QTest::newRow("Access files offered, then closed")
        << close << QStringList() << QStringLiteral("maTIBR.mdb") << QStringLiteral("y") << false
        << QStringList{QStringLiteral("maTIBR.mdb")} << QStringList() << QString();
    // The sample Access file lacks the register's tables: the conversion is refused, the
    // file stays as it was, and the choice is offered again.
    QTest::newRow("a refused conversion, then closed")
        << convertThenClose << QStringList() << QStringLiteral("maTIBR.mdb") << QStringLiteral("yy")
        << false << QStringList{QStringLiteral("maTIBR.mdb")} << QStringList()
        << QStringLiteral("لم يُحوَّل شيء");
    // A file of other tables converts; without a settings file or a school file the folder
    // is still no installation, and the conversion is not offered again.
    QTest::newRow("a conversion that leaves no installation, then closed")
        << convertThenClose << QStringList() << QStringLiteral("old.mdb") << QStringLiteral("yn")
        << false << QStringList{QStringLiteral("old.mdb")} << QStringList()
        << QStringLiteral("حُوّل إلى مجلد البيانات");
}

// Start-up in a folder without REP3.mdb asks what to do instead of ending: the answers
// given in turn, the folder's files afterwards, and whether the window opens on them.
void TestNewSchoolWindows::startWithoutInstallation()
{
    QFETCH(QStringList, choices);
    QFETCH(QStringList, schools);
    QFETCH(QString, accessFile);
    QFETCH(QString, offered);
    QFETCH(bool, loads);
    QFETCH(QStringList, files);
    QFETCH(QStringList, schoolList);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    if (!accessFile.isEmpty())
        QVERIFY(QFile::copy(QStringLiteral(SAMPLES_DIR "/testV2000.mdb"), dir + accessFile));
    fixture::Installation other;
    QVERIFY(other.writeSingle(fixture::basicSchool()));

    QString asks;
    int asked = 0;
    gui::newschool::setStartChooser([&](bool accessFound) {
        asks += QLatin1Char(accessFound ? 'y' : 'n');
        const QString c = asked < choices.size() ? choices.at(asked++) : QStringLiteral("close");
        return c == QLatin1String("new")       ? gui::newschool::StartChoice::NewInstallation
               : c == QLatin1String("other")   ? gui::newschool::StartChoice::OtherFolder
               : c == QLatin1String("convert") ? gui::newschool::StartChoice::ConvertAccess
                                               : gui::newschool::StartChoice::Close;
    });
    gui::newschool::setSchoolsAnswer([&](QStringList *texts) {
        if (schools == QStringList{QStringLiteral("-")})
            return false;
        *texts = schools;
        return true;
    });
    gui::widgets::setFolderChooser([&](const QString &) { return other.dir(); });

    ErrorRecorder errors;
    gui::FrmMain w(dir);
    QCOMPARE(w.load(), loads);
    QCOMPARE(asks, offered);
    QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), files);
    if (message.isEmpty())
        QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join('\n')));
    else
        QVERIFY2(!errors.messages.isEmpty() && errors.messages.at(0).contains(message),
                 qPrintable(errors.messages.join('\n')));
    if (!loads)
        return;
    const bool otherFolder = choices == QStringList{QStringLiteral("other")};
    QCOMPARE(w.state().dataDir(), otherFolder ? other.dir() : dir);
    QCOMPARE(texts(w.Combo4), schoolList);
    QCOMPARE(w.Combo4->isHidden(), schoolList.isEmpty());
    // A new installation has no grades yet: no date and no roll, and the two buttons
    // that fill it.
    QCOMPARE(w.Combo1->count() > 0, otherFolder);
    // The date boxes of an installation made here hold today's date, not their names.
    const bool madeHere = choices.contains(QStringLiteral("new")) && !otherFolder;
    if (madeHere) {
        const core::details::Date today = core::details::today();
        QCOMPARE(w.Text1[core::details::DayBox]->text(), QString::number(today.day));
        QCOMPARE(w.Text1[core::details::MonthBox]->text(), QString::number(today.month));
        QCOMPARE(w.Text1[core::details::YearBox]->text(), QString::number(today.year));
    }
    QVERIFY(!w.ImportStudents->isHidden());
    QVERIFY(!w.MakeCalendar->isHidden());
    QVERIFY(w.RefreshFromAccess->isHidden());
}

// Access files converted beside a single school's file, with no settings file: the school
// file gets REP3.mdb listing no school, and the window opens on it.
void TestNewSchoolWindows::conversionBesideASchoolFileOpens()
{
    QTemporaryDir tmp, made;
    QString error;
    QVERIFY2(core::newinstall::create(made.path(), {}, &error), qPrintable(error));
    QVERIFY(QFile::copy(QDir(made.path()).filePath(QStringLiteral("maTIBR.mdb")),
                        tmp.filePath(QStringLiteral("maTIBR.mdb"))));
    QVERIFY(QFile::copy(QStringLiteral(SAMPLES_DIR "/testV2000.mdb"),
                        tmp.filePath(QStringLiteral("old.mdb"))));
    int asked = 0;
    gui::newschool::setStartChooser([&asked](bool) {
        return asked++ == 0 ? gui::newschool::StartChoice::ConvertAccess
                            : gui::newschool::StartChoice::Close;
    });
    ErrorRecorder errors;
    gui::FrmMain w(tmp.path());
    QVERIFY(w.load());
    QCOMPARE(asked, 1);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("REP3.mdb"), QStringLiteral("maTIBR.mdb"),
                          QStringLiteral("old.mdb")}));
    QCOMPARE(w.SchoolDbPath(), tmp.filePath(QStringLiteral("maTIBR.mdb")));
    QVERIFY(!w.RefreshFromAccess->isHidden()); // converted: its originals are kept
    QCOMPARE(errors.messages.size(), 1);       // what was converted
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    shot(&w, QStringLiteral("main-window-converted"));
    w.close();
}

// The window that asks for the schools of a new installation: rows added are typed in
// (a code in Arabic digits is the number it shows), an empty row is ignored, a row with
// a code and no name keeps the window open with the reason.
void TestNewSchoolWindows::schoolsWindow()
{
    ErrorRecorder errors;
    QVector<core::School> schools;
    bool seen = false;
    QStringList refusedFirst;
    onModal<QDialog>(
        [&](QDialog *dialog) {
            auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("schools"));
            auto *add = dialog->findChild<QPushButton *>(QStringLiteral("AddSchool"));
            auto *write = dialog->findChild<QPushButton *>(QStringLiteral("WriteInstallation"));
            if (!table || !add || !write) {
                dialog->reject();
                return;
            }
            for (int i = 0; i < 3; ++i)
                QTest::mouseClick(add, Qt::LeftButton);
            if (table->rowCount() != 3 || !table->item(2, 1)) {
                dialog->reject(); // rows that cannot be typed in
                return;
            }
            table->item(0, 0)->setText(QStringLiteral("٧"));
            table->item(0, 1)->setText(QStringLiteral("ابتدائية الفاروق"));
            table->item(2, 0)->setText(QStringLiteral("12"));
            QTest::mouseClick(write, Qt::LeftButton);
            refusedFirst = errors.messages;
            shot(dialog, QStringLiteral("schools-window"));
            if (!dialog->isVisible())
                return;
            table->item(2, 1)->setText(QStringLiteral("متوسطة النور"));
            QTest::mouseClick(write, Qt::LeftButton);
        },
        &seen);
    QVERIFY(gui::newschool::askSchools(nullptr, QStringLiteral("/tmp/school"), &schools));
    QVERIFY(seen);
    QCOMPARE(refusedFirst, QStringList{QStringLiteral("اكتب رمز المدرسة واسمها في السطر 3")});
    QCOMPARE(schools.size(), 2);
    QCOMPARE(schools.at(0).code + QLatin1Char(':') + schools.at(0).name,
             QStringLiteral("7:ابتدائية الفاروق"));
    QCOMPARE(schools.at(1).code + QLatin1Char(':') + schools.at(1).name,
             QStringLiteral("12:متوسطة النور"));
}

void TestNewSchoolWindows::importWindowListsProblems_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<sheetwriter::Rows>("rows");
    QTest::addColumn<QStringList>("expected");
    // After an empty row, which keeps its place in the row numbers.
    sheetwriter::Rows missingAndTwice = firstSheet();
    missingAndTwice << QVariantList{}
                    << QVariantList{QVariant(), QStringLiteral("بلا رقم"), QStringLiteral("الأول"),
                                    QStringLiteral("أ")}
                    << QVariantList{QStringLiteral("14"), QStringLiteral("مكرر الرقم"),
                                    QStringLiteral("الأول"), QStringLiteral("أ")};
    const QStringList twoProblems{QStringLiteral("مشكلتان"), QStringLiteral("السطر 6: "),
                                  QStringLiteral("السطر 7: ")};
    for (const char *file : {"s.xlsx", "s.xls", "s.ods", "s.csv"}) {
        QTest::addRow("a missing number, a number twice: %s", file)
            << QString::fromLatin1(file) << missingAndTwice << twoProblems;
    }
    QTest::newRow("no header row")
        << QStringLiteral("s.xlsx")
        << sheetwriter::Rows{{QStringLiteral("رقم"), QStringLiteral("الاسم")},
                             {QStringLiteral("1"), QStringLiteral("أحمد")}}
        << QStringList{QStringLiteral("مشكلة واحدة")};
}

// The preview lists the sheet's problems with their rows; the import button stays off and
// an import writes nothing.
void TestNewSchoolWindows::importWindowListsProblems()
{
    QFETCH(QString, file);
    QFETCH(sheetwriter::Rows, rows);
    QFETCH(QStringList, expected);
    QTemporaryDir tmp;
    QString error;
    QVERIFY2(core::newinstall::create(tmp.path(), {}, &error), qPrintable(error));
    const QString path = tmp.filePath(file);
    QVERIFY(writeSheet(path, rows));
    const core::StoreAddress school =
        core::StoreAddress::file(tmp.filePath(QStringLiteral("maTIBR.mdb")));
    ErrorRecorder errors;
    gui::StudentImportWindow window(core::Installation(tmp.path()), school,
                                    QStringLiteral("متوسطة النور"));
    window.FileBox->setText(path);
    QVERIFY(!window.preview());
    const QString shown = window.PreviewText->toPlainText();
    for (const QString &part : expected)
        QVERIFY2(shown.contains(part), qPrintable(shown));
    QVERIFY(!window.ImportButton->isEnabled());
    QVERIFY(!window.importStudents());
    QVERIFY(!window.imported());
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join('\n')));
    QCOMPARE(rosterTexts(school), QStringList());
}

// A file of several sheets lists them in the sheet box once chosen; the first is shown
// chosen, and the students are read from the one picked.
void TestNewSchoolWindows::sheetsOfTheFileListed()
{
    QTemporaryDir tmp;
    QString error;
    QVERIFY2(core::newinstall::create(tmp.path(), {}, &error), qPrintable(error));
    const QString path = tmp.filePath(QStringLiteral("two.xlsx"));
    QVERIFY(sheetwriter::writeXlsx(path, firstSheet(), QStringLiteral("الطلاب")));
    const core::StoreAddress school =
        core::StoreAddress::file(tmp.filePath(QStringLiteral("maTIBR.mdb")));
    ErrorRecorder errors;
    gui::StudentImportWindow window(core::Installation(tmp.path()), school,
                                    QStringLiteral("متوسطة النور"));
    window.FileBox->setText(path);
    window.FileBox->setModified(true); // as typed
    emit window.FileBox->editingFinished();
    QStringList listed;
    for (int i = 0; i < window.SheetBox->count(); ++i)
        listed << window.SheetBox->itemText(i);
    QCOMPARE(listed, (QStringList{QStringLiteral("ملاحظات"), QStringLiteral("الطلاب")}));
    QCOMPARE(window.SheetBox->currentText(), QStringLiteral("ملاحظات"));
    window.SheetBox->setCurrentIndex(1);
    QVERIFY(window.preview());
    QVERIFY2(window.PreviewText->toPlainText().contains(QStringLiteral("يضاف 3 طلاب")),
             qPrintable(window.PreviewText->toPlainText()));
    // A file of one sheet lists none: the box stays for a name typed.
    const QString one = tmp.filePath(QStringLiteral("one.xlsx"));
    QVERIFY(sheetwriter::writeXlsx(one, firstSheet()));
    window.FileBox->setText(one);
    window.FileBox->setModified(true);
    emit window.FileBox->editingFinished();
    QCOMPARE(window.SheetBox->count(), 0);
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join('\n')));
}

// A second sheet moves a student and leaves one out: the preview says so, the check box
// turns "stays" into "left today", and only with it is the missing student kept as left.
void TestNewSchoolWindows::reimportKeepsOrRemovesMissing()
{
    QTemporaryDir tmp;
    QString error;
    QVERIFY2(core::newinstall::create(tmp.path(), {}, &error), qPrintable(error));
    const core::StoreAddress school =
        core::StoreAddress::file(tmp.filePath(QStringLiteral("maTIBR.mdb")));
    const QString first = tmp.filePath(QStringLiteral("first.csv"));
    QVERIFY(writeSheet(first, firstSheet()));
    ErrorRecorder errors;
    {
        gui::StudentImportWindow window(core::Installation(tmp.path()), school,
                                        QStringLiteral("متوسطة النور"));
        window.FileBox->setText(first);
        QVERIFY(window.preview());
        QVERIFY2(window.PreviewText->toPlainText().contains(QStringLiteral("يضاف 3 طلاب")),
                 qPrintable(window.PreviewText->toPlainText()));
        // Each new grade and class by name, with the students that go to it.
        const QStringList made{QStringLiteral("    صف جديد 1: الأول"),
                               QStringLiteral("      فصل جديد 1: أ، وطلابه:"),
                               QStringLiteral("        0012 أحمد علي محمد الحربي"),
                               QStringLiteral("      فصل جديد 2: ب، وطلابه:"),
                               QStringLiteral("        1234567890 سعد خالد فهد"),
                               QStringLiteral("    صف جديد 2: الثاني"),
                               QStringLiteral("      فصل جديد 1: أ، وطلابه:"),
                               QStringLiteral("        14 فهد سالم علي")};
        QVERIFY2(window.PreviewText->toPlainText().contains(made.join(QLatin1Char('\n'))),
                 qPrintable(window.PreviewText->toPlainText()));
        QVERIFY(window.ImportButton->isEnabled());
        // A change of file asks for a new preview.
        window.FileBox->setText(first + QStringLiteral(" "));
        QVERIFY(!window.ImportButton->isEnabled());
        window.FileBox->setText(first);
        QVERIFY(window.importStudents());
        QVERIFY(window.imported());
    }
    QCOMPARE(errors.messages.size(), 1); // what was written
    QVERIFY2(errors.messages.at(0).contains(QStringLiteral("أضيف 3 طلاب")),
             qPrintable(errors.messages.at(0)));

    sheetwriter::Rows next = firstSheet();
    next.removeAt(3);                 // 14 left out
    next[1][3] = QStringLiteral("ب"); // 0012 moves to class ب
    const QString second = tmp.filePath(QStringLiteral("second.xlsx"));
    QVERIFY(writeSheet(second, next));
    gui::StudentImportWindow window(core::Installation(tmp.path()), school,
                                    QStringLiteral("متوسطة النور"));
    window.show();
    window.FileBox->setText(second);
    QVERIFY(window.preview());
    QString shown = window.PreviewText->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("ينقل إلى فصل آخر طالب واحد")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("طالب واحد، ويبقى في المدرسة")), qPrintable(shown));
    window.RemoveMissing->click();
    shown = window.PreviewText->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("طالب واحد، فيُكتب منتقلاً منها يوم")), qPrintable(shown));
    shot(&window, QStringLiteral("import-window"));
    QVERIFY(window.importStudents());
    // 14 is kept, with his absences, as left on the day of the import.
    const QStringList roster = rosterTexts(school);
    QCOMPARE(roster.size(), 3);
    QVERIFY(roster.contains(QStringLiteral("0012|1|2|أحمد علي محمد الحربي")));
    QVERIFY(roster.contains(QStringLiteral("1234567890|1|2|سعد خالد فهد ")));
    std::unique_ptr<core::SchoolStore> store =
        core::Installation::openSchool(school, core::Store::Mode::ReadOnly, &error);
    QVERIFY2(store, qPrintable(error));
    QHash<QString, core::stores::Enrolment> enrolments;
    QVERIFY2(store->readEnrolments(&enrolments, &error), qPrintable(error));
    const core::details::Date today = core::details::today();
    QCOMPARE(enrolments.value(QStringLiteral("14")).leftText(),
             core::stores::shownDate(today.day, today.month, today.year));
}

// The button that removes the grades and classes without students asks first: "no" removes
// nothing, "yes" removes them and says which; with none left it says so. It stays out of
// the tab order.
void TestNewSchoolWindows::removeEmptyPlacesAfterAQuestion()
{
    QTemporaryDir tmp;
    QString error;
    QVERIFY2(core::newinstall::create(tmp.path(), {}, &error), qPrintable(error));
    const core::StoreAddress school =
        core::StoreAddress::file(tmp.filePath(QStringLiteral("maTIBR.mdb")));
    const QString first = tmp.filePath(QStringLiteral("first.csv"));
    QVERIFY(writeSheet(first, firstSheet()));
    ErrorRecorder errors;
    gui::StudentImportWindow window(core::Installation(tmp.path()), school,
                                    QStringLiteral("متوسطة النور"));
    QCOMPARE(window.RemoveEmptyButton->focusPolicy(), Qt::ClickFocus);
    window.FileBox->setText(first);
    QVERIFY(window.importStudents());
    {
        std::unique_ptr<core::SchoolStore> store =
            core::Installation::openSchool(school, core::Store::Mode::ReadWrite, &error);
        QVERIFY2(store, qPrintable(error));
        QVERIFY(fixture::exec(store->connection(),
                              QStringLiteral("INSERT INTO st_fosool (alsaf, mosalsalf, faslname)"
                                             " VALUES (2, 2, 'ب')")));
    }
    const auto classCount = [&] {
        std::unique_ptr<core::SchoolStore> store =
            core::Installation::openSchool(school, core::Store::Mode::ReadOnly, &error);
        QVector<core::stores::ClassRow> classes;
        return store && store->readAllClasses(&classes, &error) ? classes.size() : -1;
    };
    QCOMPARE(classCount(), 4);

    errors.messages.clear();
    gui::widgets::setNextAnswer(false);
    QVERIFY(!window.removeEmptyPlaces());
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages.at(0).startsWith(QStringLiteral("يحذف فصل واحد بلا طلاب ولا غياب؟\n"
                                                             "الفصل 2: ب في الصف 2: الثاني")),
             qPrintable(errors.messages.at(0)));
    QCOMPARE(classCount(), 4);

    errors.messages.clear();
    gui::widgets::setNextAnswer(true);
    QVERIFY(window.removeEmptyPlaces());
    QCOMPARE(errors.messages.size(), 2); // the question, then what was removed
    QVERIFY2(errors.messages.at(1).contains(QStringLiteral("الفصل 2: ب في الصف 2: الثاني")),
             qPrintable(errors.messages.at(1)));
    QCOMPARE(classCount(), 3);
    QCOMPARE(rosterTexts(school).size(), 3);

    errors.messages.clear();
    QVERIFY(!window.removeEmptyPlaces());
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages.at(0).contains(QStringLiteral("صف ولا فصل بلا طلاب")),
             qPrintable(errors.messages.at(0)));

    // While the question waits, another desk puts a student in the class asked about and
    // leaves a new class empty: neither is removed.
    const auto run = [&](const QString &sql) {
        std::unique_ptr<core::SchoolStore> store =
            core::Installation::openSchool(school, core::Store::Mode::ReadWrite, &error);
        return store && fixture::exec(store->connection(), sql);
    };
    QVERIFY(run(QStringLiteral("INSERT INTO st_fosool (alsaf, mosalsalf, faslname)"
                               " VALUES (2, 2, 'ب')")));
    QStringList shown;
    gui::widgets::setErrorPresenter([&](QWidget *, const QString &text) {
        shown << text;
        if (text.startsWith(QStringLiteral("يحذف"))) {
            run(QStringLiteral("INSERT INTO st_student (alsaf, alfasel, name1, numberh)"
                               " VALUES (2, 2, 'ماجد', '77')"));
            run(QStringLiteral("INSERT INTO st_fosool (alsaf, mosalsalf, faslname)"
                               " VALUES (2, 3, 'ج')"));
        }
    });
    gui::widgets::setNextAnswer(true);
    QVERIFY(!window.removeEmptyPlaces());
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown.at(1).contains(QStringLiteral("لم يُحذف شيء")), qPrintable(shown.at(1)));
    QCOMPARE(classCount(), 5);
    QCOMPARE(rosterTexts(school).size(), 4);
}

// Dates typed in Arabic digits, the weeks shown before anything is written, a holiday
// without its start refused, weeks of other dates never written, and an existing calendar replaced
// only when the user says so.
void TestNewSchoolWindows::calendarWindow()
{
    QTemporaryDir tmp;
    QString error;
    QVERIFY2(core::newinstall::create(tmp.path(), {}, &error), qPrintable(error));
    const core::StoreAddress school =
        core::StoreAddress::file(tmp.filePath(QStringLiteral("maTIBR.mdb")));
    ErrorRecorder errors;
    gui::CalendarWindow window(core::Installation(tmp.path()), school,
                               QStringLiteral("متوسطة النور"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const long start = dayCount(1446, 3, 1), end = dayCount(1446, 5, 20);
    const long holiday = dayCount(1446, 4, 10);
    typeText(window.TermStart[0], arabicDate(start));
    QCOMPARE(window.TermStart[0]->text(),
             core::schoolcalendar::dateText(core::details::dateOf(start)));
    typeText(window.TermStart[0], QStringLiteral("x"));
    QCOMPARE(window.TermStart[0]->text(),
             core::schoolcalendar::dateText(core::details::dateOf(start)));
    typeText(window.TermEnd[0], arabicDate(end));
    const std::array<QLineEdit *, 2> holidayBoxes = window.addHoliday();
    // An end without its start is refused (a start alone is a holiday of one day).
    typeText(holidayBoxes[1], arabicDate(holiday + 6));
    QVERIFY(!window.showWeeks());
    QCOMPARE(errors.messages.value(0), QStringLiteral("اكتب بداية الإجازة 1 ونهايته"));
    QVERIFY(!window.WriteButton->isEnabled());
    typeText(holidayBoxes[0], arabicDate(holiday));
    // Enter in a date box shows the weeks, and adds no holiday.
    QTest::keyClick(holidayBoxes[0], Qt::Key_Return);
    QCOMPARE(window.Holidays->rowCount(), 1);
    QVERIFY(window.Weeks->rowCount() > 0);

    QVERIFY(window.showWeeks());
    QVector<core::schoolcalendar::Week> weeks;
    QVERIFY(
        core::schoolcalendar::makeWeeks({{start, end}}, {{holiday, holiday + 6}}, &weeks, &error));
    QCOMPARE(weekTexts(window.Weeks), weekTexts(weeks));
    QVERIFY(window.WriteButton->isEnabled());
    shot(&window, QStringLiteral("calendar-window"));
    // Another date: the weeks shown are gone until shown again.
    QTest::keyClick(window.TermEnd[0], Qt::Key_Backspace);
    QCOMPARE(window.Weeks->rowCount(), 0);
    QVERIFY(!window.WriteButton->isEnabled());
    typeText(window.TermEnd[0], arabicDate(end).right(1));
    QCOMPARE(weekCount(school), 0);

    QVERIFY(window.writeCalendar());
    QCOMPARE(weekCount(school), weeks.size());

    // A second calendar without the holiday: kept when the user says no.
    window.Holidays->setCurrentCell(0, 0);
    window.RemoveHoliday->click();
    QVERIFY(window.showWeeks());
    const int withoutHoliday = window.Weeks->rowCount();
    QVERIFY(withoutHoliday > weeks.size());
    errors.messages.clear();
    gui::widgets::setNextAnswer(false);
    QVERIFY(!window.writeCalendar());
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages.at(0).contains(QStringLiteral("هل تستبدل")),
             qPrintable(errors.messages.at(0)));
    QCOMPARE(weekCount(school), weeks.size());
    gui::widgets::setNextAnswer(true);
    QVERIFY(window.writeCalendar());
    QCOMPARE(weekCount(school), withoutHoliday);
}

void TestNewSchoolWindows::calendarWindowShortHolidays_data()
{
    QTest::addColumn<QStringList>("holidays"); // "start" for one day, or "start-end"
    QTest::newRow("a one-day holiday on a Tuesday") << QStringList{QStringLiteral("10/03/1447")};
    QTest::newRow("a two-day holiday joined to a weekend")
        << QStringList{QStringLiteral("15/03/1447-16/03/1447")};
    QTest::newRow("both") << QStringList{QStringLiteral("10/03/1447"),
                                         QStringLiteral("15/03/1447-16/03/1447")};
}

// Holidays of a day or two and a term ending on a Monday are written as typed beside the
// weeks, and the window opened again lists them as they were typed.
void TestNewSchoolWindows::calendarWindowShortHolidays()
{
    QFETCH(QStringList, holidays);
    QTemporaryDir tmp;
    QString error;
    QVERIFY2(core::newinstall::create(tmp.path(), {}, &error), qPrintable(error));
    const core::StoreAddress school =
        core::StoreAddress::file(tmp.filePath(QStringLiteral("maTIBR.mdb")));
    ErrorRecorder errors;
    {
        gui::CalendarWindow window(core::Installation(tmp.path()), school,
                                   QStringLiteral("متوسطة النور"));
        QCOMPARE(window.Holidays->rowCount(), 0);
        typeText(window.TermStart[0], QStringLiteral("01/03/1447"));
        typeText(window.TermEnd[0], QStringLiteral("23/03/1447"));
        for (const QString &h : holidays) {
            const std::array<QLineEdit *, 2> boxes = window.addHoliday();
            typeText(boxes[0], h.section(QLatin1Char('-'), 0, 0));
            typeText(boxes[1], h.section(QLatin1Char('-'), 1, 1));
        }
        QVERIFY2(window.writeCalendar(), qPrintable(errors.messages.join(QLatin1Char('\n'))));
    }
    std::unique_ptr<core::SchoolStore> store =
        core::Installation::openSchool(school, core::Store::Mode::ReadOnly, &error);
    QVERIFY2(store, qPrintable(error));
    QVector<core::stores::CalendarSpan> spans;
    QVERIFY2(store->readCalendarSpans(&spans, &error), qPrintable(error));
    QCOMPARE(spans.size(), 1 + holidays.size());
    QCOMPARE(spans.at(0).term, 1);
    QCOMPARE(spans.at(0).lastD, 23); // the Monday, not stretched to the Thursday
    for (int i = 0; i < holidays.size(); ++i) {
        const core::stores::CalendarSpan &h = spans.at(1 + i);
        const QString first = core::schoolcalendar::dateText({h.firstY, h.firstM, h.firstD});
        const QString last = core::schoolcalendar::dateText({h.lastY, h.lastM, h.lastD});
        QCOMPARE(h.term, 0);
        QCOMPARE(first == last ? first : first + QLatin1Char('-') + last, holidays.at(i));
    }

    gui::CalendarWindow again(core::Installation(tmp.path()), school,
                              QStringLiteral("متوسطة النور"));
    QCOMPARE(again.TermStart[0]->text(), QStringLiteral("01/03/1447"));
    QCOMPARE(again.TermEnd[0]->text(), QStringLiteral("23/03/1447"));
    QCOMPARE(again.Holidays->rowCount(), holidays.size());
    for (int row = 0; row < holidays.size(); ++row) {
        const auto *start = qobject_cast<QLineEdit *>(again.Holidays->cellWidget(row, 0));
        const auto *end = qobject_cast<QLineEdit *>(again.Holidays->cellWidget(row, 1));
        QVERIFY(start && end);
        QCOMPARE(end->text().isEmpty() ? start->text()
                                       : start->text() + QLatin1Char('-') + end->text(),
                 holidays.at(row));
    }
    // Shown again unchanged, the weeks are those written.
    QVERIFY(again.showWeeks());
    QCOMPARE(again.Weeks->rowCount(), weekCount(school));
}

void TestNewSchoolWindows::newSchoolEndToEnd_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << QStringLiteral("students.xlsx");
    QTest::newRow("xls") << QStringLiteral("students.xls");
    QTest::newRow("ods") << QStringLiteral("students.ods");
    QTest::newRow("csv") << QStringLiteral("students.csv");
}

// A new installation made by the command, filled from a sheet and given a calendar
// through the main window's buttons, takes a day's recording with the week and term of
// that calendar, and the report shows it.
void TestNewSchoolWindows::newSchoolEndToEnd()
{
    QFETCH(QString, file);
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/school/");
    core::Installation installation(dir);
    QString out, err;
    {
        QTextStream o(&out), e(&err);
        QCOMPARE(cli::run({QStringLiteral("--new-installation")}, installation, o, e), 0);
    }
    const QString sheet = tmp.filePath(file);
    QVERIFY(writeSheet(sheet, firstSheet()));

    ErrorRecorder errors;
    gui::FrmMain w(dir);
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.Combo1->count(), 0);
    shot(&w, QStringLiteral("main-window-new-installation"));

    bool seen = false;
    QString previewShown, title;
    onModal<gui::StudentImportWindow>(
        [&](gui::StudentImportWindow *window) {
            title = window->windowTitle();
            window->FileBox->setText(sheet);
            QTest::mouseClick(window->PreviewButton, Qt::LeftButton);
            previewShown = window->PreviewText->toPlainText();
            QTest::mouseClick(window->ImportButton, Qt::LeftButton);
            if (window->isVisible())
                window->reject();
        },
        &seen);
    QTest::mouseClick(w.ImportStudents, Qt::LeftButton);
    QVERIFY(seen);
    // The window names the school, a new one without a name as such, never its file.
    QCOMPARE(title, QStringLiteral("إدخال الطلاب من ملف: المدرسة"));
    QVERIFY2(previewShown.contains(QStringLiteral("يضاف 3 طلاب")), qPrintable(previewShown));
    QCOMPARE(texts(w.Combo1), (QStringList{QStringLiteral("الأول"), QStringLiteral("الثاني")}));
    QCOMPARE(texts(w.Combo2), (QStringList{QStringLiteral("أ"), QStringLiteral("ب")}));

    // The calendar: one term around the day recorded, a Monday.
    const long start = dayCount(1446, 3, 1), end = dayCount(1446, 6, 10);
    long day = dayCount(1446, 4, 15);
    while (core::details::weekday(day) != 2)
        ++day;
    onModal<gui::CalendarWindow>(
        [&](gui::CalendarWindow *window) {
            typeText(window->TermStart[0], arabicDate(start));
            typeText(window->TermEnd[0], arabicDate(end));
            QTest::mouseClick(window->ShowWeeks, Qt::LeftButton);
            QTest::mouseClick(window->WriteButton, Qt::LeftButton);
            if (window->isVisible())
                window->reject();
        },
        &seen);
    QTest::mouseClick(w.MakeCalendar, Qt::LeftButton);
    QVERIFY(seen);
    QVector<core::schoolcalendar::Week> weeks;
    QString error;
    QVERIFY(core::schoolcalendar::makeWeeks({{start, end}}, {}, &weeks, &error));
    int weekId = 0;
    for (const core::schoolcalendar::Week &week : std::as_const(weeks)) {
        long first = 0;
        QVERIFY(core::details::dayCountFromParts(week.start.year, week.start.month, week.start.day,
                                                 &first));
        if (first <= day && day <= first + 4)
            weekId = week.id;
    }
    QVERIFY(weekId > 0);
    QCOMPARE(errors.messages.size(), 2); // what each window wrote
    errors.messages.clear();

    // A day's recording on the Monday, its week and term preset from the calendar.
    const core::details::Date date = core::details::dateOf(day);
    w.Text1[0]->setText(QString::number(date.day));
    w.Text1[1]->setText(QString::number(date.month));
    w.Text1[2]->setText(QString::number(date.year));
    QTest::mouseClick(w.Command3, Qt::LeftButton);
    QCOMPARE(texts(w.List7), QStringList{QStringLiteral("أحمد علي محمد الحربي")});
    check(w.List7, QStringLiteral("أحمد علي محمد الحربي"));
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join('\n')));
    QCOMPARE(texts(w.List5), QStringList{QStringLiteral("أحمد علي محمد الحربي")});
    const QVector<QVariantMap> rows = fixture::query(dir + QStringLiteral("maTIBR.mdb"),
                                                     QStringLiteral("SELECT * FROM st_gheyab"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).value("numberh").toString(), QStringLiteral("0012"));
    QCOMPARE(rows.at(0).value("date1_d").toInt(), date.day);
    QCOMPARE(rows.at(0).value("week_no").toInt(), weekId);
    QCOMPARE(rows.at(0).value("term").toInt(), 1);
    shot(&w, QStringLiteral("main-window-recorded"));

    // The report shows the row.
    QStringList reportDates;
    onModal<gui::Form1>(
        [&](gui::Form1 *f) {
            for (int i = 0; i < f->List1->count(); ++i) {
                if (numberOf(f->List1->item(i)) == QLatin1String("0012"))
                    f->List1->setCurrentRow(i);
            }
            f->Command1->click();
            for (int r = 0; r < f->Picture1->rowCount(); ++r)
                reportDates.append(f->Picture1->cells(r)[core::report::Date]);
            QTest::mouseClick(f->Command2, Qt::LeftButton);
        },
        &seen);
    QTest::mouseClick(w.Command5, Qt::LeftButton);
    QVERIFY(seen);
    QCOMPARE(reportDates,
             QStringList{QStringLiteral("%1/%2/%3")
                             .arg(w.Text1[2]->text(), w.Text1[1]->text(), w.Text1[0]->text())});
    w.close();
}

void TestNewSchoolWindows::windowsOnServer_data()
{
    QTest::addColumn<bool>("desk");
    QTest::newRow("the installation's own role") << false;
    QTest::newRow("a desk's role") << true;
}

// On a server the windows write to the school's schema; a desk's role may not, and the
// server's refusal is shown with nothing written.
void TestNewSchoolWindows::windowsOnServer()
{
    QFETCH(bool, desk);
    SKIP_WITHOUT_SERVER(QStringLiteral("server"));
    fixture::Installation files;
    QString error;
    QVERIFY2(core::newinstall::create(files.dir(), {}, &error), qPrintable(error));
    QStringList grants;
    QVERIFY2(files.moveToServer(&error, &grants), qPrintable(error));
    QString conninfo = fixture::serverConnInfo();
    if (desk) {
        conninfo = fixture::deskLogin(grants, core::stores::singleSchoolSchema(),
                                      QStringLiteral("desk_windows"));
        QVERIFY(!conninfo.isEmpty());
    }
    core::Installation installation(files.dir());
    installation.useServer(conninfo);
    const core::StoreAddress school =
        core::StoreAddress::server(conninfo, core::stores::singleSchoolSchema());
    const core::StoreAddress owner =
        core::StoreAddress::server(fixture::serverConnInfo(), core::stores::singleSchoolSchema());
    const QString sheet = files.dir() + QStringLiteral("s.xlsx");
    QVERIFY(writeSheet(sheet, firstSheet()));

    ErrorRecorder errors;
    gui::StudentImportWindow importWindow(installation, school, QStringLiteral("متوسطة النور"));
    importWindow.FileBox->setText(sheet);
    QVERIFY(importWindow.preview()); // reading is allowed to every role
    QCOMPARE(importWindow.importStudents(), !desk);
    gui::CalendarWindow calendar(installation, school, QStringLiteral("متوسطة النور"));
    typeText(calendar.TermStart[0], arabicDate(dayCount(1446, 3, 1)));
    typeText(calendar.TermEnd[0], arabicDate(dayCount(1446, 5, 20)));
    QCOMPARE(calendar.writeCalendar(), !desk);
    if (desk) {
        QCOMPARE(errors.messages.size(), 2);
        for (const QString &m : std::as_const(errors.messages))
            QVERIFY2(m.contains(QLatin1String("permission denied")), qPrintable(m));
        QCOMPARE(rosterTexts(owner), QStringList());
        QCOMPARE(weekCount(owner), 0);
    } else {
        QCOMPARE(rosterTexts(owner).size(), 3);
        QVERIFY(weekCount(owner) > 0);
    }
}

QTEST_MAIN(TestNewSchoolWindows)
#include "tst_newschoolwindows.moc"
