#include "gui/mainwindow/frmmain.h"

#include "gui/mainwindow/dateboxguard.h"
#include "gui/followup/followupwindow.h"
#include "gui/newschool/calendarwindow.h"
#include "gui/newschool/studentimportwindow.h"
#include "gui/picture/absencepicture.h"
#include "gui/report/form1.h"
#include "gui/widgets/errorbox.h"
#include "gui/widgets/outputmenu.h"
#include "gui/widgets/schoolheadingdialog.h"
#include "output/documents.h"
#include "core/background/background.h"
#include "core/details/datecheck.h"
#include "core/details/weekpresets.h"
#include "core/followup/followup.h"
#include "core/installation/installation.h"
#include "core/stores/storecheck.h"
#include "core/roll/roll.h"
#include "core/stores/numbers.h"

#include <QApplication>
#include <QTimer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

namespace gui {

namespace {

template <typename Item, typename Field>
QStringList column(const QVector<Item> &list, Field Item::*field)
{
    QStringList texts;
    for (const Item &item : list)
        texts.append(item.*field);
    return texts;
}

} // namespace

FrmMain::FrmMain(const QString &dataDir, QWidget *parent)
    : FrmMain(core::Installation(dataDir), parent)
{}

FrmMain::FrmMain(const core::Installation &installation, QWidget *parent)
    : QWidget(parent), List6([this] { return column(m_register.schools(), &core::School::code); },
                             [this] { return m_register.school(); }),
      List1([this] { return column(m_register.grades(), &core::stores::CodedName::code); },
            [this] { return m_register.grade(); }),
      List2([this] { return column(m_register.classes(), &core::stores::CodedName::code); },
            [this] { return m_register.schoolClass(); }),
      List3([this] { return column(m_register.roll().roster, &core::stores::Student::number); },
            [] { return -1; }),
      List4([this] { return column(m_register.roll().roster, &core::stores::Student::fullName); },
            [] { return -1; }),
      m_register(installation)
{
    createControls();
    // A change that waits for the day's backup says so on the status line.
    core::background::setWaitShown([this](bool waiting) { showWaiting(waiting); });
    m_dateGuard = std::make_unique<DateBoxGuard>(this, Text1,
                                                 [this](int box) { return Text1_Validate(box); });
    // The window draws itself from what the register says has changed.
    // A file found damaged by the check that runs after the window is shown is told then.
    connect(&m_register, &core::Register::checksFinished, this, &FrmMain::tellNotice);
    connect(&m_register, &core::Register::followUpCounted, this, &FrmMain::showFollowUpCount);
    connect(&m_register, &core::Register::scopeChanged, this, [this] {
        redrawScope();
        updateControls();
        // Counted once a school is opened, not at every class: it reads the whole school,
        // after the roll is on screen.
        if (m_register.schoolAddress().displayName() != m_countedSchool) {
            m_countedSchool = m_register.schoolAddress().displayName();
            QTimer::singleShot(0, this, [this] {
                // A window shown but not drawn yet is drawn first: the count reads the
                // whole school in another thread, which would take the processor from
                // the first drawing. A window never drawn counts a moment later anyway.
                if (isVisible() && !m_drawn) {
                    m_countAfterDrawing = true;
                    QTimer::singleShot(1000, this, [this] {
                        if (m_countAfterDrawing) {
                            m_countAfterDrawing = false;
                            updateFollowUpCount();
                        }
                    });
                    return;
                }
                updateFollowUpCount();
            });
        }
    });
    connect(&m_register, &core::Register::rollChanged, this, [this] {
        redrawRoll();
        updateControls();
        showMissingRolls();
    });
    connect(&m_register, &core::Register::rollsTakenChanged, this, &FrmMain::showMissingRolls);
    connect(&m_register, &core::Register::dateStateChanged, this, [this] {
        // A stale roll may not be acted on: both move buttons wait for the refresh.
        if (m_register.rollIsStale()) {
            m_recordArmed = false;
            m_withdrawArmed = false;
        }
        updateControls();
        showMissingRolls();
    });
}

// The guard goes first: no event reaches it while the controls are destroyed. A count
// still running is stopped by the register as it goes, before the window's controls.
FrmMain::~FrmMain()
{
    core::background::setWaitShown({});
    if (m_waiting)
        QApplication::restoreOverrideCursor();
}

bool FrmMain::failed(const QString &error)
{
    widgets::showError(this, error);
    tellNotice();
    return false;
}

void FrmMain::updateControls()
{
    const bool current = !m_register.rollIsStale();
    List5->setEnabled(current);
    List7->setEnabled(current);
    Command1->setEnabled(m_recordArmed);
    Command2->setEnabled(m_withdrawArmed);
    Check1->setEnabled(!m_register.wholeSchool());
    Combo2->setEnabled(!m_register.wholeSchool() && !m_register.wholeGrade());
    showStatus();
}

// ---- scope choice ----

bool FrmMain::Combo4_Click()
{
    QString error;
    if (!m_register.chooseSchool(Combo4->currentIndex(), rollDay(), &error)) {
        // A refused choice draws the register as it was: every control goes back.
        redrawScope();
        return failed(error);
    }
    tellNotice();
    return true;
}

bool FrmMain::Combo1_Click()
{
    QString error;
    if (!m_register.chooseGrade(Combo1->currentIndex(), rollDay(), &error)) {
        redrawScope();
        return failed(error);
    }
    return true;
}

bool FrmMain::Combo2_Click()
{
    QString error;
    if (!m_register.chooseScope(Combo2->currentIndex(), Check1->isChecked(), Check2->isChecked(),
                                rollDay(), &error)) {
        redrawScope();
        return failed(error);
    }
    return true;
}

bool FrmMain::Check1_Click()
{
    return Combo2_Click();
}

bool FrmMain::Check2_Click()
{
    return Combo2_Click();
}

// ---- recording and withdrawing ----

bool FrmMain::Command1_Click()
{
    const QVector<int> students = List7->rollModel()->checkedPositions();
    if (students.isEmpty()) {
        statisticsStep();
        return true;
    }
    if (!confirmUnusualDate())
        return true; // nothing recorded, the checks stay for another date
    const core::stores::AbsenceRow row = core::details::absenceRow(
        Text1[core::details::DayBox]->text(), Text1[core::details::MonthBox]->text(),
        Text1[core::details::YearBox]->text(), choices());
    QStringList alreadyRecorded;
    QString error;
    bool ok = false;
    {
        // Another desk may hold the file for a few seconds.
        const widgets::BusyCursor busy;
        ok = m_register.record(students, row, &alreadyRecorded, &error);
    }
    // What the server answered about an earlier step whose saving a broken connection
    // left unknown, asked as this step connected again.
    tellNotice();
    // A file replaced or gone since the roll was read: the register has redrawn the
    // roll, read again or none at all.
    if (!ok)
        return failed(error);
    if (!alreadyRecorded.isEmpty()) {
        widgets::showNotice(this, QStringLiteral("سبق أن سُجّل غياب هؤلاء الطلاب في هذا التاريخ من "
                                                 "جهاز آخر، فلم يُسجَّل لهم غياب ثانٍ:\n") +
                                      alreadyRecorded.join(QLatin1Char('\n')));
    }
    return true;
}

bool FrmMain::Command2_Click()
{
    const QVector<int> students = List5->rollModel()->checkedPositions();
    if (!students.isEmpty()) {
        // A withdrawal removes rows: the user sees whose and of which date first.
        QStringList names;
        for (int p : students)
            names.append(m_register.roll().roster.at(p).fullName);
        const core::stores::DayKey date = m_register.rollDate();
        const QString question =
            QStringLiteral("يُحذف غياب %1 في التاريخ %2:\n%3\n\nهل تحذفه؟")
                .arg(students.size() == 1 ? QStringLiteral("هذا الطالب")
                                          : QStringLiteral("هؤلاء الطلاب"),
                     core::stores::shownDate(date), names.join(QLatin1Char('\n')));
        if (!widgets::askYesNo(this, question))
            return true; // nothing withdrawn, the check marks stay
    }
    QString error;
    bool ok = false;
    {
        const widgets::BusyCursor busy;
        ok = m_register.withdraw(students, &error);
    }
    tellNotice();
    // The register has redrawn the roll from what the store holds, also after a failure.
    return ok || failed(error);
}

void FrmMain::Combo3_Click(int index)
{
    if (index != core::details::ExcuseDetail)
        return;
    QComboBox *reason = Combo3[core::details::ReasonDetail];
    const QSignalBlocker blocker(reason);
    reason->clear();
    reason->clearEditText();
    if (Combo3[core::details::ExcuseDetail]->currentIndex() == core::details::kExcuseNo) {
        reason->addItems(core::details::reasonItems());
        reason->setCurrentIndex(-1);
        reason->clearEditText();
    }
}

// ---- main window handlers ----

bool FrmMain::Command3_Click()
{
    // Dropped or pasted text gets past the checks of each box: the whole date is
    // checked again, and a date that is not in the calendar reads nothing.
    const QString problem = core::details::checkWholeDate(Text1[core::details::DayBox]->text(),
                                                          Text1[core::details::MonthBox]->text(),
                                                          Text1[core::details::YearBox]->text());
    if (!problem.isEmpty())
        return failed(problem);
    m_recordArmed = true;
    m_withdrawArmed = true;
    MyDayName();
    CALL_WEEK();
    showStatus();
    // The roll builder for the date confirmed: the roll is current again once it is read.
    QString error;
    const bool ok = m_register.refreshRoll(&error);
    if (ok) {
        redrawScope();
        tellNotice();
    } else {
        failed(error);
    }
    Combo3[core::details::DayDetail]->setFocus(Qt::OtherFocusReason);
    List7->setCurrentRow(-1);
    List7_Click();
    List5->setCurrentRow(-1);
    List5_Click();
    return ok;
}

void FrmMain::Command4_Click()
{
    emit programEnded();
}

void FrmMain::showMissingRolls()
{
    if (!MissingRolls)
        return;
    QVector<core::stores::RollClass> missing;
    QString error;
    // Quiet: a list that cannot be read shows nothing; the roll's own reading says why.
    if (!m_register.hasRoll() || !m_register.readMissingRolls(&missing, &error))
        missing.clear();
    // Inside one grade its classes' names say enough; across the school each takes its
    // grade's.
    QStringList named;
    for (const core::stores::RollClass &c : std::as_const(missing))
        named << (m_register.wholeSchool() ? core::stores::classShortText(c) : c.className);
    // Short, for the narrow strip; the tooltip says it whole.
    const QString shortWhole = QStringLiteral("لم يُرصد: %1").arg(named.join(QStringLiteral("، ")));
    const QString whole =
        QStringLiteral("فصول لم يُرصد غيابها: %1").arg(named.join(QStringLiteral("، ")));
    // A long list ends in "…"; the tooltip shows it whole.
    // The cut text is measured again: the joiner kept before "…" may widen it a little.
    const QFontMetrics metrics = MissingRolls->fontMetrics();
    const int room = MissingRolls->contentsRect().width();
    QString shown = shortWhole;
    for (int budget = room; budget > 0 && metrics.horizontalAdvance(shown) > room; budget -= 2)
        shown = metrics.elidedText(shortWhole, Qt::ElideRight, budget);
    MissingRolls->setText(named.isEmpty() ? QString() : shown);
    MissingRolls->setToolTip(named.isEmpty() ? QString() : whole);
    MissingRolls->setVisible(!named.isEmpty());

    // The button for the one class shown, while its roll is missing and nobody of it is
    // recorded absent on the roll's date.
    const bool oneClass = !m_register.wholeSchool() && !m_register.wholeGrade() &&
                          m_register.classesOfGrade() && m_register.schoolClass() >= 0 &&
                          m_register.schoolClass() < m_register.classes().size();
    bool classMissing = false;
    if (oneClass) {
        const core::stores::RollScope scope = m_register.scope();
        for (const core::stores::RollClass &c : std::as_const(missing)) {
            if (core::stores::leadingNumber(c.grade) ==
                    core::stores::leadingNumber(scope.gradeText) &&
                core::stores::leadingNumber(c.klass) ==
                    core::stores::leadingNumber(scope.classText))
                classMissing = true;
        }
    }
    NoAbsence->setVisible(oneClass);
    NoAbsence->setEnabled(classMissing && !m_register.rollIsStale() &&
                          m_register.roll().absent.isEmpty());
}

bool FrmMain::NoAbsence_Click()
{
    QString error;
    if (!m_register.markNoAbsence(&error))
        return failed(error);
    return true;
}

void FrmMain::updateFollowUpCount()
{
    m_countedSchool = m_register.schoolAddress().displayName();
    m_register.countFollowUp();
}

void FrmMain::showFollowUpCount(int pending)
{
    FollowUpCount->setText(QString::number(std::max(0, pending)));
    FollowUpCount->setVisible(pending > 0);
    FollowUpCount->raise();
    // The count lets the mouse through to the button: the button says what it counts.
    Command5->setToolTip(
        pending > 0 ? QStringLiteral("الرقم %1 في طرف الزر: طلاب المدرسة الذين بلغوا مرحلة "
                                     "متابعة لها خطاب لم يصدر بعد (الفصلان حتى اليوم)؛ "
                                     "تصدر خطاباتهم من «متابعة الغياب».")
                          .arg(pending)
                    : QString());
}

void FrmMain::Command5_Click()
{
    Form1 report(m_register, this);
    if (report.load())
        report.exec();
}

void FrmMain::showFollowUp()
{
    FollowUpWindow window(m_register, this);
    if (window.load())
        window.exec();
    updateFollowUpCount(); // its steps may have changed
}

void FrmMain::showPicture()
{
    AbsencePicture picture(m_register, this);
    QString error;
    if (!picture.load(&error)) {
        widgets::showError(this, error);
        return;
    }
    picture.exec();
}

namespace {
// A move button follows the check marks of its list: armed while any student is
// checked, disarmed when none is; an empty list leaves it alone.
void followChecks(const RollList *list, bool *armed)
{
    if (list->count() > 0)
        *armed = list->rollModel()->anyChecked();
}
} // namespace

void FrmMain::List7_Click()
{
    followChecks(List7, &m_recordArmed);
    updateControls();
}

void FrmMain::List5_Click()
{
    followChecks(List5, &m_withdrawArmed);
    updateControls();
}

void FrmMain::Text1_Change(int)
{
    m_register.setTypedDate(rollDay(),
                            core::details::checkWholeDate(Text1[core::details::DayBox]->text(),
                                                          Text1[core::details::MonthBox]->text(),
                                                          Text1[core::details::YearBox]->text())
                                .isEmpty());
}

bool FrmMain::Text1_Validate(int)
{
    const auto errors = core::details::checkDate(Text1[core::details::DayBox]->text(),
                                                 Text1[core::details::MonthBox]->text(),
                                                 Text1[core::details::YearBox]->text());
    for (const core::details::DateError &e : errors) {
        widgets::showError(this, e.message);
        Text1[e.box]->selectAll();
    }
    return errors.isEmpty();
}

void FrmMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit programEnded();
}

QString FrmMain::shownSchoolName()
{
    const QVector<core::School> &schools = m_register.schools();
    const int at = m_register.school();
    if (at >= 0 && at < schools.size()) {
        const core::School &school = schools.at(at);
        return school.name.trimmed().isEmpty() ? school.code : school.name;
    }
    core::stores::SchoolHeading heading;
    QString error;
    if (m_register.readSchoolHeading(&heading, &error) && !heading.name.trimmed().isEmpty())
        return heading.name;
    return QStringLiteral("المدرسة");
}

bool FrmMain::importStudents()
{
    StudentImportWindow window(m_register.installation(), m_register.schoolAddress(),
                               shownSchoolName(), this);
    window.exec();
    return window.imported() && showGrades();
}

bool FrmMain::makeCalendar()
{
    CalendarWindow window(m_register.installation(), m_register.schoolAddress(), shownSchoolName(),
                          this);
    window.exec();
    if (!window.written())
        return false;
    // The week and term of the date shown follow the new calendar.
    if (m_register.typedDateValid())
        CALL_WEEK();
    showStatus();
    return true;
}

} // namespace gui
