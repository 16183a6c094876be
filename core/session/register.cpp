/*
 * Holds what one desk has on screen (installation, school, grade, class, date, roll) and carries
 * out its reads and writes on the school's store. A step typically copies m_state into a local
 * State, lets openStore() reuse or reopen the store in that copy, and assigns the copy back once
 * the step has succeeded, so a failed choice leaves the old one shown. Plain reads go through
 * readSchool(); writes pass readyToWrite() first and then writing::write(), mostly by way of
 * runWrite(). m_rollGeneration tells a caller that the roll was read again or dropped underneath
 * it, while m_rollStale marks a roll that no longer answers to the typed date. A commit whose
 * result was lost with the server connection is remembered in m_unknownCommit and asked about when
 * the same address is next opened.
 */
#include "core/session/register.h"

#include "core/report/studenttimes.h"

#include "core/details/datecheck.h"
#include "core/details/schooldays.h"
#include "core/safekeeping/messages.h"
#include "core/stores/datadir.h"
#include "core/stores/numbers.h"
#include "core/background/background.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"
#include "core/writing/schoolwrite.h"

#include <QDateTime>
#include <QTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace core {

// "What could not be done, in which file" on the first line, what to do next when the
// store's words tell it, then the store's own words, for whoever mends the file.
QString Register::failure(const QString &what, const StoreAddress &store,
                          const QString &storeWords) const
{
    return safekeeping::failure(what, store, storeWords, dataDir());
}

Register::Register(const QString &dataDir) : Register(Installation(dataDir)) {}

Register::Register(const Installation &installation) : m_installation(installation) {}

// With no store open there is nothing to wait for, so the answer is true.
bool Register::checksDone() const
{
    return !m_state.store || m_state.store->wholeCheckDone();
}

void Register::waitForChecks()
{
    finishChecks();
}

// Takes the result of the whole-file check into m_state. It is called both from the callback set
// in openStore() and directly by waitForChecks() and readyToWrite(), so it must do no harm when
// there is no store.
void Register::finishChecks()
{
    if (!m_state.store)
        return;
    const bool foundDamaged = m_state.store->collectWholeCheck();
    // Read after the check is collected, so that m_state.health reflects what the check found and
    // not what was known at opening.
    m_state.health = m_state.store->health();
    // A check that found no damage leaves a waiting notice as it is and emits nothing.
    if (foundDamaged) {
        m_state.notice = m_state.health.reason;
        emit checksFinished();
    }
}

Register::~Register()
{
    // A count still running is stopped (on a file at once; on a server its query ends
    // first), not waited for to its end.
    for (FollowUpCount &count : m_counts) {
        count.stop->interrupt();
        // Interrupting only asks a count to stop; the wait is what keeps its thread from running
        // on after this object is gone.
        count.result.waitForFinished();
    }
}

void Register::countFollowUp()
{
    // A count still running is of a school shown before: it is stopped, and its number
    // never told.
    const quint64 generation = ++m_countGeneration;
    // The entries stay in m_counts until their own callbacks remove them, so the destructor can
    // still wait for a count that was told to stop but has not ended.
    for (FollowUpCount &count : m_counts)
        count.stop->interrupt();
    // A copy for the other thread: the worker captures only this address and the interrupter, and
    // so never touches m_state while the desk changes it.
    const StoreAddress address = m_state.address;
    // An empty path means "nothing open" for a file address only; a server address may have an
    // empty path and is still counted.
    if (address.path.isEmpty() && address.kind == StoreAddress::Kind::File)
        return; // no school open
    auto stop = std::make_shared<stores::Interrupter>();
    // The count reads every absence of the school year: on a connection of its own in
    // another thread, so that neither start-up nor a click waits for it.
    QFuture<int> result = background::start([address, stop] {
        QString error;
        std::unique_ptr<SchoolStore> store =
            Installation::openSchool(address, Store::Mode::ReadOnly, &error);
        // The words of the error stay inside the worker; -1 is the only sign that there is no
        // count.
        if (!store)
            return -1;
        // Attached before the count begins, so that an interruption from the desk's thread reaches
        // the connection the query runs on.
        stop->attach(store->connection());
        // A count that cannot be read is no error of the roll: the count is left out.
        int pending = -1;
        // The interrupter is asked after the count as well: a count that was stopped gives -1 even
        // if countPending() reported success.
        if (!followup::countPending(*store, &pending, &error) || stop->interrupted())
            pending = -1;
        // Must come before the lambda returns, because the store and its connection are destroyed
        // there while the interrupter lives on in m_counts.
        stop->detach();
        return pending;
    });
    m_counts.append({generation, result, stop});
    // The entry is removed by its id, not its place, since counts may end in another order than
    // they began. Example: with counts 4 and 5 started, 4 ending late removes its own entry and is
    // not told, because m_countGeneration is 5. A receiver of followUpCounted must be ready for
    // -1.
    background::whenDone(this, result, [this, result, generation, address] {
        m_counts.erase(std::remove_if(m_counts.begin(), m_counts.end(),
                                      [&](const FollowUpCount &c) { return c.id == generation; }),
                       m_counts.end());
        // Only the newest count is told: an older one, or another school's, is dropped.
        if (generation == m_countGeneration && address == m_state.address)
            emit followUpCounted(result.result());
    });
}

// Changes only where schools are looked for; m_state, with its open store, is not touched until a
// later step opens something.
void Register::useServer(const QString &conninfo)
{
    m_installation.useServer(conninfo);
}

void Register::useDataDir(const QString &dataDir)
{
    m_installation = Installation(dataDir);
}

bool Register::openInstallation(QString *error)
{
    if (!m_installation.open(error))
        return false;
    // Without a list of schools there is nothing to choose from: the whole state starts afresh on
    // the single school's address, and the next openStore() opens it. With a list, m_state is left
    // alone until chooseSchool().
    if (schools().isEmpty()) {
        m_state = State();
        m_state.address = m_installation.singleSchoolAddress();
    }
    return true;
}

// Makes state->store an open store of state->address. The store already there is kept when its
// address matches, its connection holds and its file was not replaced; otherwise a new one is
// opened. Only *state receives the store, health and notice, so the caller decides whether they
// reach m_state.
bool Register::openStore(State *state, QString *error, bool *replaced)
{
    // A server connection that broke is opened anew: the desk works again once the
    // server is back.
    const bool same = state->store && state->store->address() == state->address &&
                      !state->store->connectionLost();
    // Asked only of a store that would otherwise be reused; a store of another address or with a
    // broken connection is opened anew without counting as replaced.
    const bool changed = same && state->store->replaced();
    // Set before the opening is tried, so that on failure readyToWrite() can still tell a file
    // that vanished under the roll from one that just could not be opened.
    if (replaced)
        *replaced = changed;
    if (same && !changed)
        return true;
    QString storeWords;
    std::shared_ptr<SchoolStore> store =
        m_installation.openDesk(state->address, m_wholeCheck, &storeWords);
    if (!store) {
        *error = failure(changed ? QStringLiteral("ملف %1 لم يعد في مكانه (حُذف أو نُقل "
                                                  "أثناء عمل البرنامج)، فلا يُعرض منه شيء")
                                 : QStringLiteral("تعذر فتح ملف %1"),
                         state->address, storeWords);
        return false;
    }
    // A store that fails its checks is reopened for reading only by the store itself.
    const StoreHealth health = store->health();
    // The check may go on after the store is in use. The captured pointer is only compared with
    // m_state.store, never followed, so a store closed in the meantime does no harm, and the
    // result of a store that never reached m_state is ignored.
    if (!store->wholeCheckDone()) {
        // The check's end is taken in when it comes, if the store is still the one shown.
        background::whenDone(this, store->wholeCheck(), [this, checked = store.get()] {
            if (m_state.store.get() == checked && checksDone())
                finishChecks();
        });
    }
    state->store = store;
    state->notice = health.reason;
    state->health = health;
    // Comes last, once the new store is in place: this is the first moment a server that was out
    // of reach can be asked about an interrupted commit.
    askAboutLostCommit(*store, state->address);
    return true;
}

// Returns true, with *error filled, only when the store holds the id of a commit whose result it
// never learned. It must be given the store that made the commit, before that store is exchanged
// for a new connection. The id, address, step and time are kept for askAboutLostCommit().
bool Register::commitLost(const State &state, const QString &step, QString *error)
{
    if (!state.store)
        return false;
    const QString xid = state.store->unknownCommit();
    if (xid.isEmpty())
        return false;
    // The time is taken as text now, because the answer may come much later and its message names
    // the hour of the interruption, not of the answer.
    m_unknownCommit = UnknownCommit{xid, state.address, step,
                                    QTime::currentTime().toString(QStringLiteral("HH:mm"))};
    *error =
        QStringLiteral("%1 في %2:\n%3").arg(step, state.address.shownName(), unknownCommitText());
    return true;
}

void Register::askAboutLostCommit(SchoolStore &store, const StoreAddress &address)
{
    // The id means something only to the server that issued it, so opening another school leaves
    // the question standing.
    if (!m_unknownCommit || !(m_unknownCommit->address == address))
        return;
    Store::CommitStatus status = Store::CommitStatus::Unknown;
    QString words;
    // Neither a failed question nor a commit still in progress settles anything: m_unknownCommit
    // is kept.
    if (!store.commitStatus(m_unknownCommit->xid, &status, &words) ||
        status == Store::CommitStatus::InProgress)
        return; // asked again at the next opening
    const QString step =
        QStringLiteral("عاد الاتصال بالخادم. الخطوة التي انقطع الاتصال في أثناء حفظها الساعة %1 "
                       "(%2)")
            .arg(m_unknownCommit->at, m_unknownCommit->step);
    QString truth;
    switch (status) {
    case Store::CommitStatus::Committed:
        truth = step + QStringLiteral(" حُفظت كاملة: لا تُعدها. الكشف بعد تحديثه يُظهرها.");
        break;
    case Store::CommitStatus::Aborted:
        truth = step + QStringLiteral(" لم تُحفظ، ولم يُحفظ منها شيء: أعدها إن كنت ما زلت "
                                      "تريدها.");
        break;
    // Reached for an answer that is neither committed nor aborted: the user is told to look at the
    // roll before repeating the step, since repeating blindly could do it twice.
    default:
        truth = step + QStringLiteral(" لم يعد الخادم يعرف أحُفظت أم لا: حدّث الكشف وراجعه "
                                      "قبل أن تعيدها.");
        break;
    }
    // Appended to an answer not yet shown, so that a second one does not push out the first before
    // takeNotice() fetches them.
    m_commitTruth = m_commitTruth.isEmpty() ? truth : m_commitTruth + QLatin1Char('\n') + truth;
    // Cleared only after a definite message was made, so that each interrupted step is reported
    // once.
    m_unknownCommit.reset();
}

// Names the students of a step for the message about an interrupted commit. The positions are
// those of m_state's roster, so it must be called before m_state takes over a newly read roll.
// Positions outside the roster are passed over, and with no names left the bare step is returned.
QString Register::stepOfStudents(const QString &step, const QVector<int> &positions) const
{
    QStringList names;
    for (int p : positions) {
        if (p >= 0 && p < m_state.roll.roster.size())
            names.append(m_state.roll.roster.at(p).fullName);
    }
    // Both texts go into one arg() call, which fills the places in a single pass, so a percent
    // sign and digit inside a name is not taken for a place.
    return names.isEmpty() ? step
                           : QStringLiteral("%1: %2").arg(step, names.join(QStringLiteral("، ")));
}

void Register::keepStore(const State &next, bool replaced)
{
    // A file replaced since the roll was read is not taken over by a step that only
    // reads: the next roll or write notices the change and reads the roll again.
    if (replaced)
        return;
    m_state.store = next.store;
    m_state.health = next.health;
    m_state.notice = next.notice;
}

// Hands over the waiting messages and forgets them, so each is shown once; the result is empty
// when there are none. The answer about an interrupted commit comes before the notice of the
// store.
QString Register::takeNotice()
{
    QStringList notices;
    if (!m_commitTruth.isEmpty())
        notices.append(m_commitTruth);
    if (!m_state.notice.isEmpty())
        notices.append(m_state.notice);
    m_commitTruth.clear();
    m_state.notice.clear();
    return notices.join(QStringLiteral("\n\n"));
}

// Brings *state to a store that may be written, or returns false with the reason. On failure
// m_state may have changed: when a replaced file was read again, the new roll is in m_state but
// rollChanged has not been emitted. Callers therefore compare m_rollGeneration from before and
// after, and emit it themselves.
bool Register::readyToWrite(State *state, QString *error)
{
    // A write waits for the whole-file check of the opening, and is refused when it
    // found the file damaged.
    if (m_state.store && state->store == m_state.store) {
        // Collecting the check updates m_state, not the caller's copy made earlier; without the
        // two lines below, the copy would still say the store is writable after damage was found.
        finishChecks();
        state->health = m_state.health;
        state->store = m_state.store;
    }
    bool replaced = false;
    if (!openStore(state, error, &replaced)) {
        if (replaced) {
            // The roll shown came from a file that is gone: it is not shown any longer.
            m_state.store.reset();
            dropRoll();
        }
        return false;
    }
    // The positions chosen by the user belong to the roll of the old file and could point at other
    // students in the new one. The step therefore ends with false even when the new file was read
    // without trouble, and the user starts again from the fresh roll.
    if (replaced) {
        QString rollError;
        if (rebuild(state, state->rollDate, &rollError)) {
            m_state = *state;
        } else {
            // With the store gone from m_state, the next step opens the file afresh instead of
            // comparing it with the one that was replaced.
            m_state.store.reset();
            dropRoll();
        }
        *error = QStringLiteral("ملف %1 استُبدل بملف آخر منذ عُرض الكشف، فلم يُحفظ "
                                "شيء. أُعيدت قراءة الكشف من الملف الجديد: راجعه ثم أعد المحاولة.")
                     .arg(state->address.shownName());
        return false;
    }
    // Tested after the whole check was collected and the store possibly reopened, so it judges the
    // store that would really be written.
    if (!state->health.writable) {
        *error = state->health.reason;
        return false;
    }
    return true;
}

void Register::keepDamaged(const State &state, const writing::Result &result)
{
    if (!result.damaged)
        return;
    // From now on the file is shown read-only (the store reopened it so).
    m_state.store = state.store;
    m_state.health = state.store->health();
}

// Runs one write and turns its outcome into true or false with a message. "what" is the failure
// sentence with %1 left for the store's name; "step" is the short name used if the commit's result
// is lost.
bool Register::runWrite(State *state, const QString &step, const QString &what,
                        const writing::Step &write, QString *error)
{
    const writing::Result result = writing::write(*state->store, what, write);
    if (result.saved())
        return true;
    // Done before the message is chosen, so that damage found by a write is taken into m_state
    // whatever the user is told.
    keepDamaged(*state, result);
    // An unknown outcome for which the store has no commit id falls through to the ordinary
    // message below, as nothing could be asked about it later.
    if (result.outcome == writing::Outcome::Unknown && commitLost(*state, step, error))
        return false;
    *error = result.message;
    return false;
}

// Reads the list of grades and leaves none chosen: a position kept from the former list could
// point at another grade. The roll and the classes stay as they are until chooseGrade().
bool Register::readGrades(QString *error)
{
    State next = m_state;
    QVector<stores::CodedName> grades;
    QString storeWords;
    if (!openStore(&next, error))
        return false;
    if (!next.store->readGrades(&grades, &storeWords)) {
        *error = failure(QStringLiteral("تعذر قراءة الصفوف من ملف %1"), next.address, storeWords);
        return false;
    }
    m_grades = grades;
    next.grade = -1;
    m_state = next;
    emit scopeChanged();
    return true;
}

// Opens the school at this place of the list and shows the first class of its first grade. The
// grade list is the one already in m_grades; it is not read here.
bool Register::chooseSchool(int position, const stores::DayKey &date, QString *error)
{
    if (position < 0 || position >= schools().size()) {
        *error = QStringLiteral("لا توجد مدرسة في هذا الموضع من القائمة");
        return false;
    }
    const School &school = schools().at(position);
    StoreAddress address;
    int found = -1;
    if (!m_installation.findSchool(school.code, &address, &found, error))
        return false;
    State next = m_state;
    next.address = address;
    next.school = position;
    if (!openStore(&next, error)) // its message names the school
        return false;
    // Position 0 when there are grades; -1 makes classLookup() ask for classes with an empty grade
    // text.
    next.grade = m_grades.isEmpty() ? -1 : 0;
    if (!classLookup(&next, date, error))
        return false;
    m_state = next;
    emit scopeChanged();
    emit rollChanged();
    return true;
}

// findSchool() may succeed without a place in the list. The position is then negative, there is
// nothing to choose, and the call succeeds without reading a roll.
bool Register::openSchoolByCode(const QString &code, const stores::DayKey &date, QString *error)
{
    if (!openInstallation(error))
        return false;
    StoreAddress address;
    int position = -1;
    if (!m_installation.findSchool(code, &address, &position, error))
        return false;
    return position < 0 || chooseSchool(position, date, error);
}

bool Register::chooseGrade(int position, const stores::DayKey &date, QString *error)
{
    State next = m_state;
    // A position outside the list means no grade rather than an error. Example: with 6 grades, 5
    // is the last one and both 6 and -1 become -1.
    next.grade = position >= 0 && position < m_grades.size() ? position : -1;
    if (!classLookup(&next, date, error))
        return false;
    m_state = next;
    emit scopeChanged();
    emit rollChanged();
    return true;
}

// Fills the classes of state->grade and reads the roll of the first one. It clears the roll in
// *state at once and may return with *state half changed, so it must be given a copy that is
// thrown away on failure.
bool Register::classLookup(State *state, const stores::DayKey &date, QString *error)
{
    state->roll = roll::Roll();
    state->rollDate = date;
    if (!openStore(state, error))
        return false;
    const QString gradeText = state->grade >= 0 ? m_grades.at(state->grade).code : QString();
    QVector<stores::CodedName> classes;
    QString storeWords;
    if (!state->store->readClasses(gradeText, &classes, &storeWords)) {
        *error =
            failure(QStringLiteral("تعذر قراءة فصول الصف من ملف %1"), state->address, storeWords);
        return false;
    }
    state->scope.gradeText = gradeText;
    // classesGrade is left alone together with the list, so comparing it with grade shows that the
    // classes belong to another grade.
    if (classes.isEmpty())
        return true; // the class list stays that of the grade before, and no roll is shown
    state->classes = classes;
    state->classesGrade = state->grade;
    state->schoolClass = 0;
    // The whole-grade and whole-school flags are not reset here; the roll that follows is still
    // read with the flags last chosen.
    state->scope.classText = classes.first().code;
    return rebuild(state, date, error);
}

bool Register::chooseScope(int classPosition, bool wholeGrade, bool wholeSchool,
                           const stores::DayKey &date, QString *error)
{
    State next = m_state;
    // Checked against the classes of the copied state. An invalid position gives -1 and an empty
    // class text, while the two flags are passed on just as given.
    next.schoolClass =
        classPosition >= 0 && classPosition < next.classes.size() ? classPosition : -1;
    next.scope.classText =
        next.schoolClass >= 0 ? next.classes.at(next.schoolClass).code : QString();
    next.scope.wholeGrade = wholeGrade;
    next.scope.wholeSchool = wholeSchool;
    if (!rebuild(&next, date, error))
        return false;
    m_state = next;
    emit scopeChanged();
    emit rollChanged();
    return true;
}

// Reads the roll of state's scope for the date. The result is gathered in a local and put into
// *state only when complete. No signal is emitted, since *state is usually a copy: whoever assigns
// it to m_state must emit rollChanged.
bool Register::rebuild(State *state, const stores::DayKey &date, QString *error)
{
    if (!openStore(state, error))
        return false;
    roll::Roll built;
    QString storeWords;
    if (!roll::buildRoll(*state->store, state->scope, date, &built, &storeWords)) {
        *error = failure(QStringLiteral("تعذر قراءة كشف الطلاب وغيابهم من ملف %1"), state->address,
                         storeWords);
        return false;
    }
    state->roll = built;
    state->rollDate = date;
    state->rollRead = true;
    // Counted even though m_state may not have the new roll yet; this is how the callers of
    // readyToWrite() learn that a roll was read inside it.
    ++m_rollGeneration;
    return true;
}

// On failure the earlier roll stays shown, unlike refreshRoll(), which drops it. m_rollStale is
// not changed either way.
bool Register::buildRoll(const stores::DayKey &date, QString *error)
{
    State next = m_state;
    if (!rebuild(&next, date, error))
        return false;
    m_state = next;
    emit rollChanged();
    return true;
}

// Takes the roll off the screen and emits its own signals. Store, scope and rollDate are kept, so
// a later refreshRoll() can read the same scope again. Call it after any assignment to m_state, or
// that assignment would bring the roll back.
void Register::dropRoll()
{
    ++m_rollGeneration;
    m_state.roll = roll::Roll();
    m_state.rollRead = false;
    // Nothing may be recorded or withdrawn until the roll is refreshed again.
    m_rollStale = true;
    emit rollChanged();
    emit dateStateChanged();
}

// The date is kept even when it is not valid; m_typedDateValid is what stops refreshRoll() from
// using it. Typing the same date again also makes the roll stale, until a refresh succeeds.
void Register::setTypedDate(const stores::DayKey &date, bool valid)
{
    m_typedDate = date;
    m_typedDateValid = valid;
    m_rollStale = true;
    emit dateStateChanged();
}

bool Register::refreshRoll(QString *error)
{
    // Refused before anything is opened, so the roll on screen stays, still marked stale.
    if (!m_typedDateValid) {
        *error = QStringLiteral("التاريخ المكتوب ليس تاريخاً صحيحاً، فلم يُقرأ الكشف");
        return false;
    }
    State next = m_state;
    if (!rebuild(&next, m_typedDate, error)) {
        // No roll of another date stays on screen.
        dropRoll();
        return false;
    }
    m_state = next;
    // Remembered before the mark is cleared: dateStateChanged is emitted only when the state
    // really changed, whereas rollChanged follows every successful refresh.
    const bool wasStale = m_rollStale;
    m_rollStale = false;
    emit rollChanged();
    if (wasStale)
        emit dateStateChanged();
    return true;
}

roll::Statistics Register::statistics() const
{
    // Counted from the two lists of positions, not from the size of the roster.
    return roll::statistics(int(m_state.roll.present.size()), int(m_state.roll.absent.size()));
}

// The date a row of the roll is written with, as the program shows dates.
static QString dateText(const stores::DayKey &d)
{
    return stores::shownDate(d);
}

// The comparison is exact, and the first of several students with the same name is returned; use
// positionByNumber() where names may repeat.
int Register::positionByName(const QString &name) const
{
    const QVector<stores::Student> &roster = m_state.roll.roster;
    for (int p = 0; p < roster.size(); ++p) {
        if (roster.at(p).fullName == name)
            return p;
    }
    return -1;
}

// An exact match anywhere in the roster wins over a match by key. Example: if row 1 only shares
// the key and row 3 has the very same text, 3 is returned. This is why the roster is gone through
// twice instead of testing both in one loop.
int Register::positionByNumber(const QString &number) const
{
    const QVector<stores::Student> &roster = m_state.roll.roster;
    for (int p = 0; p < roster.size(); ++p) {
        if (roster.at(p).number == number)
            return p;
    }
    const QString key = stores::numberKey(number);
    for (int p = 0; p < roster.size(); ++p) {
        if (stores::numberKey(roster.at(p).number) == key)
            return p;
    }
    return -1;
}

// Records the students at these roster positions as absent on the roll's date. The checks that
// need no store come first, then readyToWrite(), then the length of the remark. After saving, the
// roll is adjusted in memory instead of being read again. alreadyRecorded receives the names of
// those whose row was there before.
bool Register::record(const QVector<int> &positions, const stores::AbsenceRow &row,
                      QStringList *alreadyRecorded, QString *error)
{
    alreadyRecorded->clear();
    const QString dateProblem = details::checkWholeDate(row.day, row.month, row.year);
    if (!dateProblem.isEmpty()) {
        *error = dateProblem;
        return false;
    }
    // The roll says who is present on its own date only: a row of another date could
    // record a student who is already absent then, or skip one who is not.
    const stores::DayKey rowDate = stores::dayKeyFromTexts(row.day, row.month, row.year);
    const stores::DayKey &rollDate = m_state.rollDate;
    if (rowDate.day != rollDate.day || rowDate.month != rollDate.month ||
        rowDate.year != rollDate.year) {
        *error = QStringLiteral("تاريخ الغياب %1 غير تاريخ الكشف المعروض %2، فلم يُحفظ شيء. "
                                "اضغط زر التحديث لقراءة كشف هذا التاريخ ثم أعد المحاولة.")
                     .arg(dateText(rowDate), dateText(rollDate));
        return false;
    }
    // Refers to m_state's own roster, so it must not be used once m_state is assigned at the end.
    // The positions fit next.roll too, because next is copied from m_state.
    const QVector<stores::Student> &roster = m_state.roll.roster;
    QVector<int> moving;
    QStringList numbers;
    for (int p : positions) {
        // Example: for positions 2, 5, 2 where 5 is already absent, only 2 is recorded, and once;
        // a repeated number would reach the store twice otherwise.
        if (p < 0 || p >= roster.size() || !m_state.roll.present.contains(p) || moving.contains(p))
            continue; // not a present student of this roll
        moving.append(p);
        numbers.append(roster.at(p).number);
    }
    // Nothing left to record counts as success, and no store is opened for it.
    if (moving.isEmpty())
        return true;
    State next = m_state;
    const quint64 rollBefore = m_rollGeneration;
    if (!readyToWrite(&next, error)) {
        // A replaced file's roll was read again (a dropped roll has told already).
        if (m_rollGeneration != rollBefore && hasRoll())
            emit rollChanged();
        return false;
    }
    // Checked only now because the limit belongs to the store that readyToWrite() has just settled
    // on. A remark exactly as long as the limit passes; the length is QString's, counted in UTF-16
    // units.
    if (row.remark.size() > next.health.remarkLimit) {
        *error = QStringLiteral("السبب أطول مما يحفظه ملف %1: فيه %2، ويُحفظ %3 على الأكثر. "
                                "اختصره ثم أعد المحاولة؛ لم يُحفظ شيء.")
                     .arg(next.address.shownName(),
                          stores::counted(row.remark.size(), stores::letterNoun()),
                          stores::counted(next.health.remarkLimit, stores::letterNoun()));
        return false;
    }
    QSet<QString> skipped;
    // The step's text is built before the write, while m_state still holds the roll the positions
    // refer to.
    if (!runWrite(
            &next, stepOfStudents(QStringLiteral("تسجيل غياب"), moving),
            QStringLiteral("تعذر تسجيل الغياب في ملف %1، ولم يُحفظ شيء"),
            [&](SchoolStore &store, QString *words) {
                return store.recordAbsences(numbers, row, &skipped, words);
            },
            error))
        return false;
    roll::Roll &r = next.roll;
    // Students the store skipped move to the absent list as well, since their row for this day
    // already exists. Present and absent hold roster positions, so removing a value does not shift
    // the others.
    for (int p : moving) {
        r.present.removeOne(p);
        r.absent.append(p);
        if (skipped.contains(roster.at(p).number))
            alreadyRecorded->append(roster.at(p).fullName);
    }
    // Newcomers were appended at the end, so the absent list needs sorting again; removing entries
    // left the order of the present list intact.
    roll::sortByName(r.roster, &r.absent);
    m_state = next;
    emit rollChanged();
    return true;
}

// Removes the rows of the roll's date for these students. It does not use runWrite(), because
// after any outcome except a refusal the roll is read again from the store, so that the screen
// follows what was really kept.
bool Register::withdraw(const QVector<int> &positions, QString *error)
{
    State next = m_state;
    const quint64 rollBefore = m_rollGeneration;
    if (!readyToWrite(&next, error)) {
        if (m_rollGeneration != rollBefore && hasRoll())
            emit rollChanged();
        return false;
    }
    // Refers to the roll inside next, which rebuild() exchanges further down. Everything worked
    // out from the positions must be finished before that, or they would index the new roster.
    const QVector<stores::Student> &roster = next.roll.roster;
    QStringList numbers;
    for (int p : positions) {
        if (p >= 0 && p < roster.size() && next.roll.absent.contains(p))
            numbers.append(roster.at(p).number);
    }
    const writing::Result result =
        writing::write(*next.store, QStringLiteral("تعذر حذف الغياب من ملف %1، ولم يُحذف شيء"),
                       [&](SchoolStore &store, QString *words) {
                           return store.withdrawStudents(numbers, next.rollDate, words);
                       });
    // The only outcome after which the roll on screen is left as it is and not read again.
    if (result.outcome == writing::Outcome::Refused) {
        keepDamaged(next, result);
        *error = result.message;
        return false;
    }
    const bool withdrawn = result.saved();
    QVector<int> withdrawing;
    for (int p : positions) {
        if (p >= 0 && p < roster.size() && next.roll.absent.contains(p))
            withdrawing.append(p);
    }
    // Kept apart from *error until the roll has been read, as the messages are chosen only after
    // that.
    QString lost;
    // Must run before rebuild(): a broken connection makes openStore() exchange next.store, and
    // the commit id would go with the old one. Once recorded, that same reopening can already ask
    // the server and leave the answer for takeNotice().
    const bool outcomeUnknown =
        result.outcome == writing::Outcome::Unknown &&
        commitLost(next, stepOfStudents(QStringLiteral("حذف غياب"), withdrawing), &lost);
    QString rollError;
    // The roll shows what the store holds, also after a failure.
    const bool rebuilt = rebuild(&next, next.rollDate, &rollError);
    // Assigned before dropRoll() below, which clears the roll in m_state; in the other order the
    // old roll would come back. It also brings in a store that rebuild() may have reopened.
    m_state = next;
    if (rebuilt)
        emit rollChanged();
    else
        dropRoll(); // the old roll would show withdrawn students as absent
    // The reports go in order of weight: an unknown result, then a failed removal, then a removal
    // that was saved but whose roll could not be read. The last also returns false, so false alone
    // does not mean that nothing was removed.
    if (outcomeUnknown) {
        *error = lost;
        return false;
    }
    if (!withdrawn) {
        *error = result.message;
        return false;
    }
    if (!rebuilt) {
        *error = savedButRollUnread(rollError);
        return false;
    }
    return true;
}

QString Register::savedButRollUnread(QString rollError)
{
    // The roll's words may begin by saying that nothing of the step was saved (the
    // connection broke while the roll was read again): the step itself was saved.
    if (rollError.startsWith(lostServerText()))
        rollError = rollError.mid(lostServerText().size());
    return QStringLiteral("حُفظ التغيير، ثم تعذرت قراءة الكشف من جديد فأُخفي حتى يُحدَّث: اضغط "
                          "زر التحديث.\n") +
           rollError;
}

// Empty when no place in the list is chosen, as with a single school opened without a list.
QString Register::schoolName() const
{
    return m_state.school >= 0 && m_state.school < schools().size()
               ? schools().at(m_state.school).name
               : QString();
}

bool Register::readSchoolHeading(stores::SchoolHeading *heading, QString *error)
{
    *heading = stores::SchoolHeading();
    // This copy is not assigned back, so reading the heading does not change the store, health or
    // notice of the shown state.
    State next = m_state;
    if (!openStore(&next, error))
        return false;
    QString storeWords;
    if (!next.store->readSchoolHeading(heading, &storeWords)) {
        *error =
            failure(QStringLiteral("تعذر قراءة اسم المدرسة من ملف %1"), next.address, storeWords);
        return false;
    }
    // A store that keeps no name of its own takes the one from the list of schools.
    if (heading->name.isEmpty())
        heading->name = schoolName();
    return true;
}

bool Register::readAbsenceRates(int term, long today, absencerates::Picture *picture,
                                QString *error)
{
    State next = m_state;
    if (!openStore(&next, error))
        return false;
    QString why;
    if (!absencerates::compute(*next.store, term, today, picture, &why)) {
        *error = failure(QStringLiteral("تعذر حساب نسب الغياب من ملف %1"), next.address, why);
        return false;
    }
    return true;
}

bool Register::setSchoolHeading(const stores::SchoolHeading &heading, QString *error)
{
    // Trimming serves the test only: a name made of spaces is refused, but an accepted one is
    // written just as typed.
    if (heading.name.trimmed().isEmpty()) {
        *error = QStringLiteral("اكتب اسم المدرسة");
        return false;
    }
    return writeSchool(
        QStringLiteral("حفظ اسم المدرسة"), QStringLiteral("تعذر حفظ اسم المدرسة في ملف %1"),
        [&](SchoolStore &store, QString *words) {
            return store.writeSchoolHeading(heading, words);
        },
        error);
}

bool Register::setSteps(const QVector<stores::FollowUpStep> &steps, QString *error)
{
    // The steps are checked as a whole before a store is opened, so a list with a problem never
    // begins a write.
    const QString problem = stores::checkSteps(steps);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    return writeSchool(
        QStringLiteral("حفظ مراحل المتابعة"), QStringLiteral("تعذر حفظ مراحل المتابعة في ملف %1"),
        [&](SchoolStore &store, QString *words) { return store.writeSteps(steps, words); }, error);
}

// The work is packed by issueLettersStep(), so that the letters follow the same path as the other
// writes here, including the message for a lost commit.
bool Register::issueLetters(const followup::List &list, const QVector<followup::LetterDue> &due,
                            const QString &path, const writing::LetterPaper &paper,
                            QVector<followup::LetterDue> *issued, QString *error)
{
    return writeSchool(QStringLiteral("إصدار الخطابات"), writing::issueLettersFailure(),
                       writing::issueLettersStep(list, due, path, paper, issued), error);
}

bool Register::readNotices(const QString &number, QVector<stores::Notice> *notices, QString *error)
{
    // Emptied before the store is opened, so that a failure there does not leave another student's
    // notices in the caller's list.
    notices->clear();
    return readSchool(
        QStringLiteral("تعذر قراءة إشعارات الغياب من ملف %1"),
        [&](SchoolStore &store, QString *words) {
            return store.readNotices(number, notices, words);
        },
        error);
}

bool Register::addNotice(stores::Notice *notice, QString *error)
{
    // Tested before any write begins, against the limit of the store now shown; a reason exactly
    // at the limit is accepted.
    if (notice->reason.size() > m_state.health.remarkLimit) {
        *error = QStringLiteral("السبب أطول مما يحفظه ملف %1: فيه %2، ويُحفظ %3 على الأكثر. "
                                "اختصره ثم أعد المحاولة؛ لم يُحفظ شيء.")
                     .arg(m_state.address.shownName(),
                          stores::counted(notice->reason.size(), stores::letterNoun()),
                          stores::counted(m_state.health.remarkLimit, stores::letterNoun()));
        return false;
    }
    return writeSchool(
        QStringLiteral("حفظ إشعار غياب"),
        QStringLiteral("تعذر حفظ إشعار الغياب في ملف %1، ولم يتغير شيء"),
        [&](SchoolStore &store, QString *words) { return store.addNotice(notice, words); }, error);
}

bool Register::readStudentTimes(const QString &number, stores::Enrolment *enrolment,
                                QStringList *lines, QString *error,
                                QVector<stores::Notice> *noticesRead)
{
    QHash<QString, stores::Enrolment> all;
    QVector<stores::Notice> notices;
    // Both reads are one step: if either fails, the whole call fails and none of the caller's
    // outputs is touched.
    if (!readSchool(
            QStringLiteral("تعذر قراءة تاريخي الالتحاق والانتقال من ملف %1"),
            [&](SchoolStore &store, QString *words) {
                return store.readEnrolments(&all, words) &&
                       store.readNotices(number, &notices, words);
            },
            error))
        return false;
    *enrolment = all.value(number);
    // A student without a kept enrolment gets a default record from the lookup, which has no
    // number of its own.
    enrolment->number = number;
    *lines = report::studentTimes(*enrolment, notices);
    if (noticesRead)
        *noticesRead = notices;
    return true;
}

bool Register::setEnrolmentDates(const stores::Enrolment &dates, QString *error)
{
    // Filled by the store but not handed on; the caller learns only whether the dates were saved.
    stores::Enrolment kept;
    return writeSchool(
        QStringLiteral("حفظ تاريخي التحاق الطالب %1 وانتقاله").arg(dates.number),
        QStringLiteral("تعذر حفظ تاريخي التحاق الطالب وانتقاله في ملف %1، ولم يتغير شيء"),
        [&](SchoolStore &store, QString *words) {
            return store.setEnrolmentDates(dates, &kept, words);
        },
        error);
}

bool Register::withdrawNotice(qint64 id, QString *error)
{
    core::stores::Notice removed;
    // The notice's id is part of the step's name, so the message after a lost connection says
    // which withdrawal is in doubt.
    return writeSchool(
        QStringLiteral("سحب إشعار الغياب %1").arg(id),
        QStringLiteral("تعذر سحب إشعار الغياب من ملف %1، ولم يتغير شيء"),
        [&](SchoolStore &store, QString *words) {
            return store.withdrawNotice(id, &removed, words);
        },
        error);
}

bool Register::readClosedPeriods(QVector<stores::ClosedPeriod> *periods, QString *error)
{
    periods->clear();
    return readSchool(
        QStringLiteral("تعذر قراءة الفترات المغلقة من ملف %1"),
        [&](SchoolStore &store, QString *words) { return store.readClosedPeriods(periods, words); },
        error);
}

bool Register::closePeriod(const stores::ClosedPeriod &span, QString *error)
{
    // Here the step carries the span itself, so that a close whose answer was lost can be told
    // from another one.
    return writeSchool(
        QStringLiteral("إغلاق الفترة %1").arg(span.spanText()),
        QStringLiteral("تعذر إغلاق الفترة في ملف %1، ولم يتغير شيء"),
        [&](SchoolStore &store, QString *words) { return store.closePeriod(span, words); }, error);
}

bool Register::reopenPeriod(const stores::ClosedPeriod &span, QString *error)
{
    return writeSchool(
        QStringLiteral("فتح الفترة %1").arg(span.spanText()),
        QStringLiteral("تعذر فتح الفترة في ملف %1، ولم يتغير شيء"),
        [&](SchoolStore &store, QString *words) { return store.reopenPeriod(span, words); }, error);
}

bool Register::readMissingRolls(QVector<stores::RollClass> *missing, QString *error)
{
    missing->clear();
    const stores::DayKey date = m_state.rollDate;
    // Without a roll date there is no day to ask about: the call succeeds with an empty list.
    if (date.year <= 0)
        return true;
    const stores::RollScope scope = m_state.scope;
    return readSchool(
        QStringLiteral("تعذر قراءة الفصول التي لم يُرصد غيابها من ملف %1"),
        [&](SchoolStore &store, QString *words) {
            // Says why a date is no school day; it is not passed on, so the caller gets only the
            // list.
            QString notSchoolDay;
            return details::missingRollsOn(store, date, scope, missing, &notSchoolDay, words);
        },
        error);
}

bool Register::markNoAbsence(QString *error)
{
    const stores::RollScope scope = m_state.scope;
    // The mark is for exactly one class of the chosen grade. classesOfGrade() matters because
    // classLookup() can leave the classes of the earlier grade in place.
    if (scope.wholeSchool || scope.wholeGrade || scope.classText.isEmpty() || !classesOfGrade() ||
        m_state.schoolClass < 0 || m_state.schoolClass >= m_state.classes.size()) {
        *error = QStringLiteral("اختر فصلاً واحداً لتحفظ أنه «%1»").arg(stores::noAbsenceText());
        return false;
    }
    // The mark is dated by the roll, so it is refused while the typed date differs from the one
    // whose roll the user has seen.
    if (m_rollStale || !hasRoll()) {
        *error = QStringLiteral("تغير التاريخ بعد قراءة الكشف: اضغط زر التحديث لقراءة كشف هذا "
                                "التاريخ ثم أعد المحاولة.");
        return false;
    }
    // Date, scope and class name are copied before writeSchool(), which can exchange m_state on
    // its way; the write then uses what was on screen.
    const stores::DayKey date = m_state.rollDate;
    const QString klass = m_state.classes.at(m_state.schoolClass).name;
    // The failure sentence has three places, but the store's name is known only later. Filling %3
    // with the text %1 leaves one place open for it, as the other failure sentences have.
    if (!writeSchool(
            QStringLiteral("«%1» للفصل %2").arg(stores::noAbsenceText(), klass),
            QStringLiteral("تعذر حفظ «%1» للفصل %2 في ملف %3، ولم يتغير شيء")
                .arg(stores::noAbsenceText(), klass, QStringLiteral("%1")),
            [&](SchoolStore &store, QString *words) {
                return store.markNoAbsence(scope.gradeText, scope.classText, date,
                                           stores::deskPlace(), words);
            },
            error))
        return false;
    emit rollsTakenChanged();
    return true;
}

// The common path of writes that do not change the roll's rows: make ready, write, then keep the
// store that was used. The roll in next is the one copied from m_state and is not read again.
bool Register::writeSchool(const QString &step, const QString &what,
                           const std::function<bool(SchoolStore &, QString *)> &write,
                           QString *error)
{
    State next = m_state;
    const quint64 rollBefore = m_rollGeneration;
    if (!readyToWrite(&next, error)) {
        if (m_rollGeneration != rollBefore && hasRoll())
            emit rollChanged();
        return false;
    }
    // A commit cut off on a server is told as unknown, then the truth when it is back.
    if (!runWrite(&next, step, what, write, error))
        return false;
    m_state = next;
    return true;
}

bool Register::readPlaceOf(const QString &number, QString *place, QString *error)
{
    place->clear();
    return readSchool(
        QStringLiteral("تعذر قراءة صف الطالب وفصله من ملف %1"),
        [&](SchoolStore &store, QString *words) {
            QString grade, klass;
            if (!store.readPlaceCodes(number, &grade, &klass, words))
                return false;
            // A student without a grade code is no failure: the place stays empty and the call
            // succeeds.
            if (grade.isEmpty())
                return true;
            QVector<stores::CodedName> grades, classes;
            if (!store.readGrades(&grades, words) || !store.readClasses(grade, &classes, words))
                return false;
            // Falls back to the code when it is not in the list or its name is blank. Example:
            // code 3 with an empty name is shown as 3.
            const auto nameOf = [](const QVector<stores::CodedName> &list, const QString &code) {
                for (const stores::CodedName &c : list) {
                    if (c.code == code && !c.name.isEmpty())
                        return c.name;
                }
                return code;
            };
            *place = QStringLiteral("الصف: %1، الفصل: %2")
                         .arg(nameOf(grades, grade), nameOf(classes, klass));
            return true;
        },
        error);
}

bool Register::readReport(const QString &number, int termFilter, QVector<report::Cells> *rows,
                          QString *error)
{
    rows->clear();
    QVector<stores::ReportRecord> records;
    if (!readSchool(
            QStringLiteral("تعذر قراءة غياب الطالب من ملف %1"),
            [&](SchoolStore &store, QString *words) {
                return store.readReport(number, termFilter, &records, words);
            },
            error))
        return false;
    // Converted only after the whole read succeeded, so on failure the caller's rows stay empty
    // rather than partial.
    for (const stores::ReportRecord &r : records)
        rows->append(report::cellsOf(r));
    return true;
}

// The common path of plain reads. "what" must leave %1 open for the store's name. The store is
// taken into m_state only after a successful read; when the file was replaced, the read still uses
// the new file, but m_state keeps the old store so that the next write notices the change.
bool Register::readSchool(const QString &what,
                          const std::function<bool(SchoolStore &, QString *)> &read, QString *error)
{
    State next = m_state;
    bool replaced = false;
    if (!openStore(&next, error, &replaced))
        return false;
    QString storeWords;
    if (!read(*next.store, &storeWords)) {
        *error = failure(what, next.address, storeWords);
        return false;
    }
    keepStore(next, replaced);
    return true;
}

bool Register::readFollowUp(int term, long date, followup::List *list, QString *error)
{
    return readFollowUpOf(m_state.scope, term, date, list, error);
}

bool Register::readSchoolFollowUp(int term, long date, followup::List *list, QString *error)
{
    // A fixed scope with empty grade and class texts, so the result does not depend on what is
    // chosen on screen.
    return readFollowUpOf({true, false, {}, {}}, term, date, list, error);
}

bool Register::readFollowUpOf(const stores::RollScope &scope, int term, long date,
                              followup::List *list, QString *error)
{
    return readSchool(
        QStringLiteral("تعذر قراءة متابعة الغياب من ملف %1"),
        [&](SchoolStore &store, QString *words) {
            return followup::build(store, {scope, term, date}, list, words);
        },
        error);
}

bool Register::readWithdrawn(const QString &number, QVector<report::Withdrawn> *rows,
                             QString *error)
{
    rows->clear();
    QVector<stores::Entry> log;
    if (!readSchool(
            QStringLiteral("تعذر قراءة سجل التغييرات من ملف %1"),
            [&](SchoolStore &store, QString *words) { return store.history(number, &log, words); },
            error))
        return false;
    *rows = report::withdrawnOf(log);
    return true;
}

// Puts back a row that was withdrawn, named by its log id. A false return can also mean that the
// row was put back but the roll could not be read again; the message then says so, and the step
// should not be repeated.
bool Register::undoWithdrawal(qint64 logId, QString *error)
{
    State next = m_state;
    const quint64 rollBefore = m_rollGeneration;
    if (!readyToWrite(&next, error)) {
        if (m_rollGeneration != rollBefore && hasRoll())
            emit rollChanged();
        return false;
    }
    // The store reports the serial of the row here; it is not handed on to the caller.
    double serial = 0;
    if (!runWrite(
            &next, QStringLiteral("إعادة الغياب المحذوف بالتغيير %1").arg(logId),
            QStringLiteral("تعذر إعادة الغياب المحذوف إلى ملف %1"),
            [&](SchoolStore &store, QString *words) {
                return store.undoWithdrawal(logId, &serial, words);
            },
            error))
        return false;
    // With no roll on screen there is nothing to bring up to date, so the step ends here without
    // reading or signalling.
    if (!hasRoll() || next.roll.roster.isEmpty()) {
        m_state = next;
        return true;
    }
    // The row put back may be of the roll's date: the roll shows what the store holds.
    QString rollError;
    const bool rebuilt = rebuild(&next, next.rollDate, &rollError);
    m_state = next;
    if (!rebuilt) {
        // Comes after the assignment above, since it clears the roll in m_state itself.
        dropRoll();
        *error = savedButRollUnread(rollError);
        return false;
    }
    emit rollChanged();
    return true;
}

bool Register::readAbsenceDetails(QHash<int, stores::ReportRecord> *details,
                                  QVector<stores::ClassRow> *classes, QString *error)
{
    details->clear();
    State next = m_state;
    bool replaced = false;
    if (!openStore(&next, error, &replaced))
        return false;
    // The absent list holds positions in the old file's roster, so looking up its students in the
    // new file could join rows to the wrong roll.
    if (replaced) { // the roll shown came from the file before
        *error = QStringLiteral("ملف %1 استُبدل منذ عُرض الكشف: اضغط زر التحديث أولاً")
                     .arg(next.address.shownName());
        return false;
    }
    QString storeWords;
    // The reads are chained through ok: once one fails the next is not started, and storeWords
    // keeps the words of the first failure.
    bool ok = next.store->readAllClasses(classes, &storeWords);
    QStringList numbers;
    numbers.reserve(next.roll.absent.size());
    // Nobody is skipped here, so the index in numbers equals the index in next.roll.absent; the
    // translation of the rows below depends on it.
    for (int p : next.roll.absent)
        numbers.append(next.roll.roster.at(p).number);
    QHash<int, stores::ReportRecord> rows;
    ok = ok && next.store->readRowsOnDate(numbers, next.rollDate, &rows, &storeWords);
    // The rows are keyed by place in numbers, the details by roster position. Example: with absent
    // holding 4 and 9, the row of key 1 goes into details under 9. An absent student without a row
    // has no entry.
    for (auto it = rows.cbegin(); ok && it != rows.cend(); ++it)
        details->insert(next.roll.absent.at(it.key()), it.value());
    if (!ok) {
        details->clear();
        *error =
            failure(QStringLiteral("تعذر قراءة تفاصيل الغياب من ملف %1"), next.address, storeWords);
        return false;
    }
    return true;
}

bool Register::readWeeks(QVector<stores::WeekRow> *rows, QString *error)
{
    return readSchool(
        QStringLiteral("تعذر قراءة تقويم الأسابيع من ملف %1"),
        [&](SchoolStore &store, QString *words) { return store.readWeeks(rows, words); }, error);
}

bool Register::readCalendarSpans(QVector<stores::CalendarSpan> *spans, QString *error)
{
    return readSchool(
        QStringLiteral("تعذر قراءة التقويم الدراسي من ملف %1"),
        [&](SchoolStore &store, QString *words) { return store.readCalendarSpans(spans, words); },
        error);
}

} // namespace core
