#pragma once

#include "core/details/detailcodes.h"
#include "core/details/weekpresets.h"
#include "core/session/register.h"
#include "gui/widgets/controls.h"

#include <QMap>
#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace output {
struct Document;
}

namespace gui {

class Enlargement;
class RollList;
class DateBoxGuard;
class LengthLimit;

// The main window: the scope choice, the roll date and the absence details in the
// middle, the present list on the right, the absent list on the left. Its controls
// keep the names the staff's documentation uses. The register's state belongs to a
// Register: a handler reads its controls and calls the Register, and the window
// redraws from the Register's signals, so that what it shows is always what the
// Register holds. Start-up is in startupchain.cpp, the Access conversion in
// accessconversion.cpp.
class FrmMain : public QWidget
{
    Q_OBJECT

public:
    explicit FrmMain(const QString &dataDir, QWidget *parent = nullptr);
    // The window on an installation that main() built (not yet opened).
    explicit FrmMain(const core::Installation &installation, QWidget *parent = nullptr);
    ~FrmMain() override;

    // Start-up. False when the program must end (the reason was shown in an error box).
    // An installation still in the old Access format is offered a conversion first.
    bool load();

    // The refresh from Access files: asks for their folder, replaces the tables the
    // register only reads, and shows the current grade again. False on failure (shown).
    bool refreshFromAccess();

    // The window of students from a sheet, and that of the week calendar, on the school
    // shown; after a write the school's grades (or the week presets of the date) are read
    // again. False when nothing was written or reading again failed (shown).
    bool importStudents();
    // How the windows' texts name the school shown: its name, or its code where it has
    // none, or "المدرسة" for a single school without a name; never its file.
    QString shownSchoolName();
    bool makeCalendar();

    // The places of the four statistics in Label2.
    enum Statistic { PresentCount = 0, AbsentCount = 1, StudentCount = 2, AbsenceRate = 3 };
    // The caption of the school list in Label1.
    static constexpr int kSchoolCaption = 14;
    // The status line's font size, in points, when its text fits.
    static constexpr qreal kStatusPoints = 8;

    // The register this window shows.
    const core::Register &state() const { return m_register; }
    core::Register &state() { return m_register; }
    // The stores are on this server (before load()); see Register::useServer.
    void useServer(const QString &conninfo) { m_register.useServer(conninfo); }
    // The current school database.
    QString SchoolDbPath() const { return m_register.schoolDbPath(); }

    // Visible controls.
    QComboBox *Combo4 = nullptr;
    QComboBox *Combo1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QCheckBox *Check1 = nullptr;
    QCheckBox *Check2 = nullptr;
    RollList *List7 = nullptr;
    RollList *List5 = nullptr;
    std::array<QLineEdit *, 3> Text1{};
    std::array<QComboBox *, 5> Combo3{};
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command5 = nullptr;
    std::array<QLabel *, 15> Label1{};
    std::array<QLabel *, 4> Label2{};
    QFrame *Shape1 = nullptr;
    // A line at the foot of the middle column: what the user should know about the roll
    // and its date (why the week is "-"), in small type.
    QLabel *StatusLine = nullptr;
    // Prints the day's absence list of the roll shown, or saves it as PDF or as a
    // spreadsheet; the same actions are on the absent list's context menu.
    QToolButton *PrintAbsences = nullptr;
    // Filters the present list by part of a name or number (Ctrl+F); out of the tab order.
    QLineEdit *SearchPresent = nullptr;
    // A quiet count on the report button's corner: the school's students who reached a
    // follow-up step whose letter was not sent. Hidden when there are none; out of the
    // tab order and of the mouse's way.
    QLabel *FollowUpCount = nullptr;
    // Counts them for the whole school, both terms, today (in the background: the
    // register tells the count, and showFollowUpCount shows it).
    void updateFollowUpCount();
    void showFollowUpCount(int pending);
    // Beside the present list, quietly, out of the tab order: the classes of the scope
    // whose roll of the roll's date was not taken yet (hidden when there are none), and
    // the button that marks the class shown taken with nobody absent.
    QLabel *MissingRolls = nullptr;
    QPushButton *NoAbsence = nullptr;
    // Reads the classes without a roll and draws both.
    void showMissingRolls();
    // Marks the class shown taken with nobody absent; false after showing the refusal.
    bool NoAbsence_Click();
    // Re-reads the schools, grades, classes, students and weeks from the Access files
    // that other programs still keep; shown for an installation converted from Access.
    QPushButton *RefreshFromAccess = nullptr;
    // Students, grades and classes from a sheet, and the week calendar of a school year;
    // shown for every installation, out of the tab order.
    QPushButton *ImportStudents = nullptr;
    QPushButton *MakeCalendar = nullptr;
    // Opens the window of the school's absence charts; out of the tab order.
    QPushButton *ShowPicture = nullptr;
    // Opens "متابعة الغياب" of the scope shown: a small button over the report button,
    // out of the tab order.
    QPushButton *ShowFollowUp = nullptr;

    // Hidden code lists: schools, grades, classes, and the roster (numbers, names);
    // views of the Register's lists.
    const widgets::CodeList List6, List1, List2, List3, List4;

    // Procedures. Those that touch a store return false after showing the error.
    bool GGG();
    void ASABEE();
    void MyDayName();
    void CALL_WEEK();
    // Writes the Register's counts of the roll into Label2.
    void statisticsStep();
    // Sets the enabled state of every control from the Register: the roll lists by
    // whether the roll is stale, the class list and whole-grade box by the scope, and
    // each move button as last armed (by the refresh, by the check marks of its list
    // at a click of it, or disarmed when the roll went stale).
    void updateControls();

    // Click handlers, run by the user's choice or after a position set from code.
    bool Combo4_Click();
    bool Combo1_Click();
    bool Combo2_Click();
    bool Check1_Click();
    bool Check2_Click();
    void Combo3_Click(int index);
    bool Command1_Click();
    bool Command2_Click();
    bool Command3_Click();
    void Command4_Click();
    void Command5_Click();
    // Opens "صورة الغياب": the absence rates of the classes and weeks as charts.
    void showPicture();
    // Opens "متابعة الغياب" on the register's scope; its steps and letters may change
    // the count on the report button.
    void showFollowUp();
    void List7_Click();
    void List5_Click();
    void Text1_Change(int index);
    // The range checks of the date boxes; false when one failed (its text selected).
    bool Text1_Validate(int index);

    // Sets a detail drop-down's position and runs its Click at once.
    void setCombo3(int index, int position);
    // The five detail positions and the reason box's text.
    core::details::Choices choices() const;

signals:
    // The exit button or the close box: the program ends.
    void programEnded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void createControls();
    void placeTopButtons();
    bool failed(const QString &error);
    // Start-up in a folder without REP3.mdb: converts the Access files there, writes a new
    // installation, or turns to another folder, as the user chooses, until the folder
    // holds an installation. False when the user closes (or a failure was shown).
    bool findInstallation();
    // The grades of the school shown, its first grade chosen; on the first grade of a
    // window without a date yet, today's date and its roll too.
    bool showGrades();
    // Today's Hijri date into the three date boxes.
    void writeToday();
    // Shows, once, what opening the school database found (a damaged or read-only file).
    void tellNotice();
    // The reason box's tooltip tells how much of a reason the school file keeps.
    void showRemarkLimit();
    // The day's absence list of the roll shown, for printing or saving; false with the
    // reason when no roll is shown or the date was changed since it was read.
    bool dayListDocument(output::Document *document, QString *error);
    // The roll date as the queries compare it, read afresh from the date boxes.
    core::stores::DayKey rollDay() const;
    // The date boxes' texts as one "d/m/y" text.
    QString dateText() const;
    // Before recording on a weekend, in a holiday, after today or in no week: asks,
    // once for each date, whether to go on. True to record.
    bool confirmUnusualDate();
    // Writes the status line from the roll's state and the note of the last refresh.
    void showStatus();
    // Writes text on the status line, in a smaller size when it does not fit.
    void showStatusText(const QString &text);
    // While a change waits for the file's check and the day's backup: the status line
    // says so and the cursor is busy; the window keeps drawing meanwhile.
    void showWaiting(bool waiting);
    // Draws the scope controls (school, grade, class and the two check boxes) and the
    // roll lists with their statistics from the Register.
    void redrawScope();
    void redrawRoll();

    core::Register m_register;
    // Whether each move button may be pressed: set by the refresh, then by the check
    // marks of its list at each click of the list; cleared when the roll goes stale.
    bool m_recordArmed = true;
    bool m_withdrawArmed = true;
    std::unique_ptr<DateBoxGuard> m_dateGuard;
    LengthLimit *m_reasonLimit = nullptr; // owned by the reason box
    Enlargement *m_enlargement = nullptr; // owned by the window
    // Why the last refresh set the week to "-"; empty when its date was in a week.
    QString m_weekNote;
    // The school the follow-up count was made for.
    QString m_countedSchool;
    // Whether the window has been drawn once, and whether the count of a school opened
    // before that waits for it (so that it does not slow down the first roll's drawing).
    bool m_drawn = false;
    // The installation was made in this window at start-up (it has no grades yet).
    bool m_madeHere = false;
    bool m_countAfterDrawing = false;
    // A change waits for the day's backup (showWaiting).
    bool m_waiting = false;
    // Where the date of the last refresh (m_placeDate) lies in the calendar.
    core::details::DatePlace m_datePlace;
    QString m_placeDate;
    // The date the user confirmed recording on, though it is no ordinary school day.
    QString m_confirmedDate;
};

} // namespace gui
