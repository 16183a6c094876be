#pragma once

#include "core/absencerates/absencerates.h"
#include "core/followup/followup.h"
#include "core/installation/installation.h"
#include "core/report/reportrows.h"
#include "core/report/withdrawn.h"
#include "core/roll/roll.h"
#include "core/safekeeping/health.h"
#include "core/stores/schoolheading.h"
#include "core/stores/schoolstore.h"
#include "core/stores/settingsstore.h"
#include "core/writing/letterswrite.h"
#include "core/writing/schoolwrite.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QFuture>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace core {

namespace stores {
class Interrupter;
}

// The register's working state and every step that changes it: the open school
// database, the school, grade and class lists with the current choice of each, the
// scope, and the roll shown with its date. Windows read it and draw from it; they
// never keep a copy of their own.
//
// Every operation either succeeds, or returns false with an Arabic message in
// *error (what could not be done and in which file, then the store's own words on a
// second line) and leaves the register exactly as it was.
//
// It tells what changed through its signals, so that a window redraws from them.
class Register : public QObject
{
    Q_OBJECT

public:
    explicit Register(const QString &dataDir);
    // On the installation given (not yet opened: openInstallation opens it).
    explicit Register(const Installation &installation);
    ~Register();
    Register(const Register &) = delete;
    Register &operator=(const Register &) = delete;

    // ---- start-up ----

    // The stores are those of the PostgreSQL server of conninfo (a libpq connection
    // string or "service=NAME"), whatever the data folder's server.conf says. Without
    // this call, server.conf decides, and without that file the folder's files are the
    // stores.
    void useServer(const QString &conninfo);

    // Reads the schools of the settings store. With no school listed, the single
    // school's database becomes the school database. False when the settings store is
    // missing ("هذا الملف غير موجود <path>") or cannot be read.
    bool openInstallation(QString *error);

    // Before openInstallation: the installation becomes that of another data folder (its
    // own server.conf decides where its stores are).
    void useDataDir(const QString &dataDir);

    // Reads the grades from the current school database (the grades of the first
    // school serve every school). No grade is chosen.
    bool readGrades(QString *error);

    // ---- scope ----

    // The school at position: its database becomes the school database; the first
    // grade is chosen (when there are grades) and its classes looked up, as
    // chooseGrade does.
    bool chooseSchool(int position, const stores::DayKey &date, QString *error);
    // openInstallation, then the school a command line names by its code
    // (Installation::findSchool: the single school's, or the code's in MAR1, the first
    // school when code is empty), chosen as chooseSchool does.
    bool openSchoolByCode(const QString &code, const stores::DayKey &date, QString *error);

    // The grade at position (-1 for none): the roll is emptied and the grade's classes
    // are read. A grade with classes replaces the class list, chooses its first class
    // and builds that roll; a grade without classes keeps the class list of the
    // grade before and shows no roll.
    bool chooseGrade(int position, const stores::DayKey &date, QString *error);

    // The class at position (-1 for none) and the whole-grade and whole-school
    // choices; the roll of the new scope is built.
    bool chooseScope(int classPosition, bool wholeGrade, bool wholeSchool,
                     const stores::DayKey &date, QString *error);

    // ---- the roll ----

    // Rebuilds the roll of the current scope for the date.
    bool buildRoll(const stores::DayKey &date, QString *error);

    // Forgets the roll (after a roll that could not be read): nothing is shown until
    // the next roll is built.
    void dropRoll();

    // Records the roster students at positions as absent with the row's date and
    // details, all in one transaction, and moves them to the absent part of the roll.
    // The date must be a real date (checkWholeDate). A student who already has a row
    // on that date (another desk recorded him since the roll was read) gets no second
    // row; his name is added to alreadyRecorded, and he moves all the same.
    // Recording and withdrawing are refused, with nothing written, when the file may not
    // be written (writeRefusal), when the reason is longer than remarkLimit, and when
    // the file was replaced since the roll was read (the roll is then read again from
    // the new file) or is gone (no roll is shown then). The first write of a day first
    // checks the whole file and copies it into the backup folder.
    bool record(const QVector<int> &positions, const stores::AbsenceRow &row,
                QStringList *alreadyRecorded, QString *error);

    // Withdraws the roll date's absence of the roster students at positions and
    // renumbers their remaining rows, one transaction for the call and one savepoint
    // per student, then rebuilds the roll. When a student fails, those before him stay
    // withdrawn, the roll is rebuilt, and false is returned with the message.
    bool withdraw(const QVector<int> &positions, QString *error);

    // ---- the typed date ----

    // The date typed in the date boxes, read afresh at each change of one of them;
    // valid when it is a whole date of the calendar. Every change, even back to the
    // date of the roll, makes the roll shown stale until the next refreshRoll.
    void setTypedDate(const stores::DayKey &date, bool valid);
    stores::DayKey typedDate() const { return m_typedDate; }
    bool typedDateValid() const { return m_typedDateValid; }

    // Builds the roll of the current scope for the typed date (which must be valid),
    // after which the roll is no longer stale. On failure the roll is dropped.
    bool refreshRoll(QString *error);

    // True when the roll shown may not be acted on: the date boxes changed since the
    // roll was last refreshed, or a roll could not be read since then. A change of scope
    // rebuilds the roll but leaves this as it was.
    bool rollIsStale() const { return m_rollStale; }

    // The counts of the roll shown: present, absent, total and the absence rate, as
    // the main window shows them. All zero (rate "100  %") when no roll is shown.
    roll::Statistics statistics() const;

    // The report of one student (term filter 0: both terms, 1 or 2: that term) as the
    // report's rows of texts.
    bool readReport(const QString &number, int termFilter, QVector<report::Cells> *rows,
                    QString *error);
    // Where the student of this number studies, as the papers name it: "الصف: ...، الفصل:
    // ..." with the grade's and class's names (their numbers where a name is missing);
    // empty when no student of the school has the number.
    bool readPlaceOf(const QString &number, QString *place, QString *error);

    // The follow-up list of the current scope (term 0: both terms; date a day count, 0:
    // today), read from the school's store.
    bool readFollowUp(int term, long date, followup::List *list, QString *error);
    // The same for the whole school, whatever the scope shown.
    bool readSchoolFollowUp(int term, long date, followup::List *list, QString *error);

    // The absence rows withdrawn from the student that were not put back since, oldest
    // first, read from the log of changes; empty when the school has no log yet.
    bool readWithdrawn(const QString &number, QVector<report::Withdrawn> *rows, QString *error);

    // Puts back the withdrawn row of the log row logId, with a new serial (the student's
    // row count + 1), as one logged step; then the roll is read again, since the row may
    // belong to its date. Refused, with nothing written, as recording is (a file that
    // may not be written or was replaced), and when the row was put back already or the
    // student has a row on its date again.
    bool undoWithdrawal(qint64 logId, QString *error);

    // For the day's absence list: the row of the roll date of each absent student of
    // the roll (by roster position), and every class of the school.
    bool readAbsenceDetails(QHash<int, stores::ReportRecord> *details,
                            QVector<stores::ClassRow> *classes, QString *error);

    // The rows of week_code of the school database; false when it cannot be read.
    bool readWeeks(QVector<stores::WeekRow> *rows, QString *error);
    // The terms and holidays as entered; empty when the school keeps only its weeks.
    bool readCalendarSpans(QVector<stores::CalendarSpan> *spans, QString *error);

    // The absence rates of the school's classes and weeks in the term (0 both, 1, 2) up
    // to today, a day count (absencerates::compute); false with the message when the
    // school database cannot be read or its week calendar has no week of the term.
    bool readAbsenceRates(int term, long today, absencerates::Picture *picture, QString *error);

    // ---- state ----

    QString dataDir() const { return m_installation.dataDir(); }
    const Installation &installation() const { return m_installation; }
    // SchoolDbPath: where the school database every step reads and writes is, as
    // messages show it (a file's path, or its schema on the server).
    QString schoolDbPath() const { return m_state.address.location(); }
    // The school database's address.
    const StoreAddress &schoolAddress() const { return m_state.address; }
    const QVector<School> &schools() const { return m_installation.schools(); }
    int school() const { return m_state.school; }
    const QVector<stores::CodedName> &grades() const { return m_grades; }
    int grade() const { return m_state.grade; }
    const QVector<stores::CodedName> &classes() const { return m_state.classes; }
    int schoolClass() const { return m_state.schoolClass; }
    // False when the class list is still that of another grade (the current one has no
    // classes).
    bool classesOfGrade() const { return m_state.classesGrade == m_state.grade; }
    bool wholeGrade() const { return m_state.scope.wholeGrade; }
    bool wholeSchool() const { return m_state.scope.wholeSchool; }
    stores::RollScope scope() const { return m_state.scope; }

    // The roll shown: the roster and who of it is present or absent. Empty when no
    // roll is shown (an empty scope, a grade without classes, a roll that failed).
    const roll::Roll &roll() const { return m_state.roll; }
    // The date the roll was built for.
    stores::DayKey rollDate() const { return m_state.rollDate; }

    // The name of the school shown, from the list of schools; empty for an installation
    // of one school (its name is then in the school database: readSchoolHeading).
    QString schoolName() const;

    // The school's name and education office for the top of every printed page: those
    // kept in the school database, the name from the list of schools when none is kept
    // there. Both empty when neither has one.
    bool readSchoolHeading(stores::SchoolHeading *heading, QString *error);
    // Keeps the school's name and office in the school database (a table of the
    // register's own, created by the first write). Refused, with nothing written, as a
    // recording is (a file that may not be written, or replaced since it was read), and
    // for an empty name.
    bool setSchoolHeading(const stores::SchoolHeading &heading, QString *error);
    // The student's notices of absences known ahead, by their first day.
    bool readNotices(const QString &number, QVector<stores::Notice> *notices, QString *error);
    // Keeps a notice of absences known ahead (SchoolStore::addNotice) or withdraws one,
    // refused as any write is when the store may not be written.
    bool addNotice(stores::Notice *notice, QString *error);
    bool withdrawNotice(qint64 id, QString *error);
    // The student's joined and left dates, and the lines his report gives of them and of
    // his notices (report::studentTimes).
    // notices, when given, gets the notices the lines were made from.
    bool readStudentTimes(const QString &number, stores::Enrolment *enrolment, QStringList *lines,
                          QString *error, QVector<stores::Notice> *notices = nullptr);
    // Sets both dates the student joined and left, a date of year 0 cleared
    // (SchoolStore::setEnrolmentDates), refused as any write is when the store may not be
    // written.
    bool setEnrolmentDates(const stores::Enrolment &dates, QString *error);
    // The spans of days the school has closed, by their first day.
    bool readClosedPeriods(QVector<stores::ClosedPeriod> *periods, QString *error);
    // Closes or reopens a span of days (SchoolStore::closePeriod, reopenPeriod), refused
    // as any write is when the store may not be written.
    bool closePeriod(const stores::ClosedPeriod &span, QString *error);
    bool reopenPeriod(const stores::ClosedPeriod &span, QString *error);
    // The classes of the scope shown that have students and no roll taken on the roll's
    // date (details::missingRollsOn); empty before any roll was built and on a day that is
    // no school day.
    bool readMissingRolls(QVector<stores::RollClass> *missing, QString *error);
    // Marks the roll of the class shown on the roll's date taken with nobody absent, from
    // this computer (SchoolStore::markNoAbsence), refused as any write is when the store
    // may not be written, and when the scope is no single class or the date boxes changed
    // since the roll was read. rollsTakenChanged tells it.
    bool markNoAbsence(QString *error);
    // Keeps the school's follow-up steps (checked first: stores::checkSteps), refused as
    // any write is when the store may not be written.
    bool setSteps(const QVector<stores::FollowUpStep> &steps, QString *error);
    // Issues the letters due (core::writing::issueLettersStep): each once, written on paper
    // into path and recorded as sent, in one write of the school; issued receives those
    // issued (none when another desk issued them all meanwhile).
    bool issueLetters(const followup::List &list, const QVector<followup::LetterDue> &due,
                      const QString &path, const writing::LetterPaper &paper,
                      QVector<followup::LetterDue> *issued, QString *error);

    // The position in the roster of the first student whose full name is name; -1
    // when there is none.
    int positionByName(const QString &name) const;
    // The position in the roster of the student with this number: the number as the
    // school keeps it, else the first whose number has the same digits when either is
    // written as schools write numbers (stores::numberKey: "١٢٣", "123.0", "'123"); -1
    // when there is none.
    int positionByNumber(const QString &number) const;

    // False after a roll that could not be read, until the next roll is built.
    bool hasRoll() const { return m_state.rollRead; }
    // Grows each time the roll is read or dropped, so that a window can tell whether
    // a step that failed replaced the roll all the same.
    quint64 rollGeneration() const { return m_rollGeneration; }

    // ---- safe keeping ----

    // Whether the school database may be written: false when it failed its health
    // check (damaged, a layout the register cannot write safely, a read-only file or
    // folder). The roll and the report can still be read then.
    bool writable() const { return m_state.health.writable; }
    // Why it may not be written, as a whole message; empty when it may.
    QString writeRefusal() const { return m_state.health.reason; }
    // The most characters the reason (remark) of a new row may have.
    int remarkLimit() const { return m_state.health.remarkLimit; }
    // What the last opening of a school database found that the user must be told (a
    // damaged or read-only file; what became of a step whose saving the server's
    // connection cut), once: the text is cleared by this call. Empty when there is
    // nothing to tell.
    QString takeNotice();
    // True while a step's outcome is unknown: its COMMIT went to the server as the
    // connection broke. The next opening of the school's store asks the server, and
    // takeNotice() tells the answer.
    bool commitOutcomePending() const { return m_unknownCommit.has_value(); }

    // When the check that reads the whole school file runs at each opening: in the
    // background (the default: nobody waits for it before the first roll, a write waits
    // for it), before the opening returns, or not at all (for actions that only read).
    void setWholeCheck(SchoolStore::WholeCheck whole) { m_wholeCheck = whole; }
    // False while the whole-file check of the open school database still runs.
    bool checksDone() const;
    // Waits for the whole-file check, then takes in what it found (checksFinished).
    void waitForChecks();

    // Counts, in the background on a connection of its own, the students of the school
    // shown who reached a follow-up step whose letter was not issued; followUpCounted
    // tells the newest count once it ends, -1 for one that could not be read (an older
    // count, or another school's, is not told).
    void countFollowUp();

signals:
    // The school, grade, class list or class, or the whole-grade or whole-school
    // choice changed.
    void scopeChanged();
    // The roll shown changed: built, dropped, recorded or withdrawn.
    void rollChanged();
    // The typed date changed, a roll could not be read, or the roll became current
    // for the typed date.
    void dateStateChanged();
    // The whole-file check of the school database ended; when it found the file damaged,
    // writable() is false and takeNotice() tells why.
    void checksFinished();
    // The follow-up count of the school shown (countFollowUp) ended.
    void followUpCounted(int pending);
    // A class's roll was marked taken with nobody absent.
    void rollsTakenChanged();

private:
    struct State
    {
        StoreAddress address;
        std::shared_ptr<SchoolStore> store; // open on address, or null
        int school = -1;
        int grade = -1;
        QVector<stores::CodedName> classes;
        int schoolClass = -1;
        int classesGrade = -1; // the grade whose classes the class list holds
        stores::RollScope scope;
        roll::Roll roll;
        stores::DayKey rollDate;
        bool rollRead = true;
        safekeeping::Health health; // of store
        QString notice;             // what the last opening found, not yet told
    };

    bool readFollowUpOf(const stores::RollScope &scope, int term, long date, followup::List *list,
                        QString *error);
    // Opens the school database unless the open store is still the file at its path.
    // A file replaced, moved or deleted since it was opened is opened anew (or the
    // opening fails); replaced is then set. Every opening runs the health check.
    // The message of a step that was saved when the roll could not be read again after it.
    static QString savedButRollUnread(QString rollError);
    bool openStore(State *state, QString *error, bool *replaced = nullptr);
    // Before a write: the store is still the file the roll was read from and the checks
    // of its opening let it be written (the write step makes the day's check and
    // backup). Otherwise false with the
    // message; a replaced file's roll is read again, a vanished file's roll dropped.
    bool readyToWrite(State *state, QString *error);
    // Keeps the store a reading step opened, unless it is a replaced file's.
    void keepStore(const State &next, bool replaced);
    QString failure(const QString &what, const StoreAddress &store,
                    const QString &storeWords) const;
    bool classLookup(State *state, const stores::DayKey &date, QString *error);
    bool rebuild(State *state, const stores::DayKey &date, QString *error);

    // Takes in the whole-file check's findings once it ended (or waits for it).
    void finishChecks();
    // After a failed step: when its COMMIT was lost with the server's connection, keeps
    // what to ask the server once it is back, sets the message and returns true.
    bool commitLost(const State &state, const QString &step, QString *error);
    // After a write whose day's check found the store damaged: the register shows it
    // read-only from now on.
    void keepDamaged(const State &state, const writing::Result &result);
    // Runs one write on state's store through the write step; on failure sets the
    // message, keeps a store found damaged as read-only, and keeps a lost commit to ask
    // about (commitLost).
    bool runWrite(State *state, const QString &step, const QString &what,
                  const std::function<bool(SchoolStore &, QString *)> &write, QString *error);
    // A write of the school's own tables (its name, steps, letters sent) through write,
    // after the checks and the day's backup every write takes; what words the failure
    // ("... %1" for the store), step names the click should its commit be cut off.
    bool writeSchool(const QString &step, const QString &what,
                     const std::function<bool(SchoolStore &, QString *)> &write, QString *error);
    // A read of the school's store through read, from the open store (or the file that
    // replaced it, kept then); what words the failure ("... %1" for the store).
    bool readSchool(const QString &what, const std::function<bool(SchoolStore &, QString *)> &read,
                    QString *error);
    // On a new connection to the school of an unknown outcome: asks the server and keeps
    // its answer for takeNotice().
    void askAboutLostCommit(SchoolStore &store, const StoreAddress &address);
    // "the recording of the absence of Saad, Badr" for the students at these positions.
    QString stepOfStudents(const QString &step, const QVector<int> &positions) const;

    struct UnknownCommit
    {
        QString xid;
        StoreAddress address;
        QString step; // what the step did, as the user knows it
        QString at;   // when, "HH:mm"
    };
    std::optional<UnknownCommit> m_unknownCommit; // asked at the next opening
    QString m_commitTruth;                        // the server's answer, not yet told

    Installation m_installation;
    struct FollowUpCount
    {
        quint64 id = 0;
        QFuture<int> result;
        std::shared_ptr<stores::Interrupter> stop;
    };
    QVector<FollowUpCount> m_counts; // counts still running
    quint64 m_countGeneration = 0;   // the newest count's number
    SchoolStore::WholeCheck m_wholeCheck = SchoolStore::WholeCheck::InBackground;
    quint64 m_rollGeneration = 0;
    QVector<stores::CodedName> m_grades;
    State m_state;
    stores::DayKey m_typedDate;
    bool m_typedDateValid = false;
    bool m_rollStale = false;
};

} // namespace core
