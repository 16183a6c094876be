#include "core/session/register.h"

#include "core/details/datecheck.h"
#include "core/safekeeping/messages.h"
#include "core/stores/datadir.h"
#include "core/stores/store.h"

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

Register::Register(const Installation &installation)
    : m_installation(installation), m_checkTimer(new QTimer(this))
{
    m_checkTimer->setInterval(50);
    connect(m_checkTimer, &QTimer::timeout, this, [this] {
        if (checksDone())
            finishChecks();
    });
}

bool Register::checksDone() const
{
    return !m_state.store || m_state.store->wholeCheckDone();
}

void Register::waitForChecks()
{
    finishChecks();
}

void Register::finishChecks()
{
    m_checkTimer->stop();
    if (!m_state.store)
        return;
    const StoreHealth before = m_state.health;
    m_state.health = m_state.store->finishWholeCheck(dataDir(), before);
    if (m_state.health.damaged && !before.damaged) {
        m_state.notice = m_state.health.reason;
        emit checksFinished();
    }
}

Register::~Register() = default;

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
    if (schools().isEmpty()) {
        m_state = State();
        m_state.address = m_installation.singleSchoolAddress();
    }
    return true;
}

bool Register::openStore(State *state, QString *error, bool *replaced) const
{
    // A server connection that broke is opened anew: the desk works again once the
    // server is back.
    const bool same = state->store && state->store->address() == state->address &&
                      !state->store->connectionLost();
    const bool changed = same && state->store->replaced();
    if (replaced)
        *replaced = changed;
    if (same && !changed)
        return true;
    QString storeWords;
    std::shared_ptr<SchoolStore> store =
        m_installation.openSchool(state->address, Store::Mode::ReadWrite, &storeWords);
    if (!store) {
        *error = failure(changed ? QStringLiteral("ملف المدرسة %1 لم يعد في مكانه (حُذف أو نُقل "
                                                  "أثناء عمل البرنامج)، فلا يُعرض منه شيء")
                                 : QStringLiteral("تعذر فتح ملف المدرسة %1"),
                         state->address, storeWords);
        return false;
    }
    // A store that fails its checks is reopened for reading only by the store itself.
    const StoreHealth health = store->checkAtOpening(dataDir(), m_wholeCheck);
    if (!store->wholeCheckDone())
        m_checkTimer->start();
    state->store = store;
    state->notice = health.reason;
    state->health = health;
    askAboutLostCommit(*store, state->address);
    return true;
}

bool Register::commitLost(const State &state, const QString &step, QString *error)
{
    if (!state.store)
        return false;
    const QString xid = state.store->connection().unknownCommit();
    if (xid.isEmpty())
        return false;
    m_unknownCommit = UnknownCommit{xid, state.address, step,
                                    QTime::currentTime().toString(QStringLiteral("HH:mm"))};
    *error =
        QStringLiteral("%1 في %2:\n%3").arg(step, state.address.displayName(), unknownCommitText());
    return true;
}

void Register::askAboutLostCommit(SchoolStore &store, const StoreAddress &address) const
{
    if (!m_unknownCommit || !(m_unknownCommit->address == address))
        return;
    Store::CommitStatus status = Store::CommitStatus::Unknown;
    QString words;
    if (!store.connection().commitStatus(m_unknownCommit->xid, &status, &words) ||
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
    default:
        truth = step + QStringLiteral(" لم يعد الخادم يعرف أحُفظت أم لا: حدّث الكشف وراجعه "
                                      "قبل أن تعيدها.");
        break;
    }
    m_commitTruth = m_commitTruth.isEmpty() ? truth : m_commitTruth + QLatin1Char('\n') + truth;
    m_unknownCommit.reset();
}

QString Register::stepOfStudents(const QString &step, const QVector<int> &positions) const
{
    QStringList names;
    for (int p : positions) {
        if (p >= 0 && p < m_state.roll.roster.size())
            names.append(m_state.roll.roster.at(p).fullName);
    }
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

bool Register::readyToWrite(State *state, QString *error)
{
    // A write waits for the whole-file check of the opening, and is refused when it
    // found the file damaged.
    if (m_state.store && state->store == m_state.store) {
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
    if (replaced) {
        QString rollError;
        if (rebuild(state, state->rollDate, &rollError)) {
            m_state = *state;
        } else {
            m_state.store.reset();
            dropRoll();
        }
        *error = QStringLiteral("ملف المدرسة %1 استُبدل بملف آخر منذ عُرض الكشف، فلم يُحفظ "
                                "شيء. أُعيدت قراءة الكشف من الملف الجديد: راجعه ثم أعد المحاولة.")
                     .arg(state->address.displayName());
        return false;
    }
    if (!state->health.writable) {
        *error = state->health.reason;
        return false;
    }
    bool damaged = false;
    QString problem;
    if (!state->store->prepareWrite(dataDir(), &damaged, &problem)) {
        if (damaged) {
            // From now on the file is shown read-only (the store reopened it so).
            m_state.store = state->store;
            m_state.health.writable = false;
            m_state.health.damaged = true;
            m_state.health.reason = problem;
        }
        *error = problem;
        return false;
    }
    return true;
}

bool Register::readGrades(QString *error)
{
    State next = m_state;
    QVector<schooldb::CodedName> grades;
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

bool Register::chooseSchool(int position, const schooldb::DayKey &date, QString *error)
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
    if (!openStore(&next, error)) {
        error->prepend(QStringLiteral("«%1»: ").arg(school.name));
        return false;
    }
    next.grade = m_grades.isEmpty() ? -1 : 0;
    if (!classLookup(&next, date, error))
        return false;
    m_state = next;
    emit scopeChanged();
    emit rollChanged();
    return true;
}

bool Register::openSchoolByCode(const QString &code, const schooldb::DayKey &date, QString *error)
{
    if (!openInstallation(error))
        return false;
    StoreAddress address;
    int position = -1;
    if (!m_installation.findSchool(code, &address, &position, error))
        return false;
    return position < 0 || chooseSchool(position, date, error);
}

bool Register::chooseGrade(int position, const schooldb::DayKey &date, QString *error)
{
    State next = m_state;
    next.grade = position >= 0 && position < m_grades.size() ? position : -1;
    if (!classLookup(&next, date, error))
        return false;
    m_state = next;
    emit scopeChanged();
    emit rollChanged();
    return true;
}

bool Register::classLookup(State *state, const schooldb::DayKey &date, QString *error) const
{
    state->roll = roll::Roll();
    state->rollDate = date;
    if (!openStore(state, error))
        return false;
    const QString gradeText = state->grade >= 0 ? m_grades.at(state->grade).code : QString();
    QVector<schooldb::CodedName> classes;
    QString storeWords;
    if (!state->store->readClasses(gradeText, &classes, &storeWords)) {
        *error =
            failure(QStringLiteral("تعذر قراءة فصول الصف من ملف %1"), state->address, storeWords);
        return false;
    }
    state->scope.gradeText = gradeText;
    if (classes.isEmpty())
        return true; // the class list stays that of the grade before, and no roll is shown
    state->classes = classes;
    state->classesGrade = state->grade;
    state->schoolClass = 0;
    state->scope.classText = classes.first().code;
    return rebuild(state, date, error);
}

bool Register::chooseScope(int classPosition, bool wholeGrade, bool wholeSchool,
                           const schooldb::DayKey &date, QString *error)
{
    State next = m_state;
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

bool Register::rebuild(State *state, const schooldb::DayKey &date, QString *error) const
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
    ++m_rollGeneration;
    return true;
}

bool Register::buildRoll(const schooldb::DayKey &date, QString *error)
{
    State next = m_state;
    if (!rebuild(&next, date, error))
        return false;
    m_state = next;
    emit rollChanged();
    return true;
}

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

void Register::setTypedDate(const schooldb::DayKey &date, bool valid)
{
    m_typedDate = date;
    m_typedDateValid = valid;
    m_rollStale = true;
    emit dateStateChanged();
}

bool Register::refreshRoll(QString *error)
{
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
    const bool wasStale = m_rollStale;
    m_rollStale = false;
    emit rollChanged();
    if (wasStale)
        emit dateStateChanged();
    return true;
}

roll::Statistics Register::statistics() const
{
    return roll::statistics(int(m_state.roll.present.size()), int(m_state.roll.absent.size()));
}

// The date a row of the roll is written with: its texts as the queries compare them.
static QString dateText(const schooldb::DayKey &d)
{
    return QStringLiteral("%1/%2/%3").arg(d.year).arg(d.month).arg(d.day);
}

int Register::positionByName(const QString &name) const
{
    const QVector<schooldb::Student> &roster = m_state.roll.roster;
    for (int p = 0; p < roster.size(); ++p) {
        if (roster.at(p).fullName == name)
            return p;
    }
    return -1;
}

bool Register::record(const QVector<int> &positions, const schooldb::AbsenceRow &row,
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
    const schooldb::DayKey rowDate = schooldb::dayKeyFromTexts(row.day, row.month, row.year);
    const schooldb::DayKey &rollDate = m_state.rollDate;
    if (rowDate.day != rollDate.day || rowDate.month != rollDate.month ||
        rowDate.year != rollDate.year) {
        *error = QStringLiteral("تاريخ الغياب %1 غير تاريخ الكشف المعروض %2، فلم يُحفظ شيء. "
                                "اضغط زر التحديث لقراءة كشف هذا التاريخ ثم أعد المحاولة.")
                     .arg(dateText(rowDate), dateText(rollDate));
        return false;
    }
    const QVector<schooldb::Student> &roster = m_state.roll.roster;
    QVector<int> moving;
    QStringList numbers;
    for (int p : positions) {
        if (p < 0 || p >= roster.size() || !m_state.roll.present.contains(p) || moving.contains(p))
            continue; // not a present student of this roll
        moving.append(p);
        numbers.append(roster.at(p).number);
    }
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
    if (row.remark.size() > next.health.remarkLimit) {
        *error = QStringLiteral("السبب أطول مما يحفظه ملف المدرسة %1: فيه %2 حرفاً، ويُحفظ %3 "
                                "حرفاً على الأكثر. اختصره ثم أعد المحاولة؛ لم يُحفظ شيء.")
                     .arg(next.address.displayName())
                     .arg(row.remark.size())
                     .arg(next.health.remarkLimit);
        return false;
    }
    QSet<QString> skipped;
    QString storeWords;
    if (!next.store->recordAbsences(numbers, row, &skipped, &storeWords)) {
        if (commitLost(next, stepOfStudents(QStringLiteral("تسجيل غياب"), moving), error))
            return false;
        *error = failure(QStringLiteral("تعذر تسجيل الغياب في ملف %1، ولم يُحفظ شيء"), next.address,
                         storeWords);
        return false;
    }
    roll::Roll &r = next.roll;
    for (int p : moving) {
        r.present.removeOne(p);
        r.absent.append(p);
        if (skipped.contains(roster.at(p).number))
            alreadyRecorded->append(roster.at(p).fullName);
    }
    roll::sortByName(r.roster, &r.absent);
    m_state = next;
    emit rollChanged();
    return true;
}

bool Register::withdraw(const QVector<int> &positions, QString *error)
{
    State next = m_state;
    const quint64 rollBefore = m_rollGeneration;
    if (!readyToWrite(&next, error)) {
        if (m_rollGeneration != rollBefore && hasRoll())
            emit rollChanged();
        return false;
    }
    const QVector<schooldb::Student> &roster = next.roll.roster;
    QStringList numbers;
    for (int p : positions) {
        if (p >= 0 && p < roster.size() && next.roll.absent.contains(p))
            numbers.append(roster.at(p).number);
    }
    QString storeWords;
    const bool withdrawn = next.store->withdrawStudents(numbers, next.rollDate, &storeWords);
    QVector<int> withdrawing;
    for (int p : positions) {
        if (p >= 0 && p < roster.size() && next.roll.absent.contains(p))
            withdrawing.append(p);
    }
    QString lost;
    const bool outcomeUnknown =
        !withdrawn &&
        commitLost(next, stepOfStudents(QStringLiteral("حذف غياب"), withdrawing), &lost);
    QString rollError;
    // The roll shows what the store holds, also after a failure.
    const bool rebuilt = rebuild(&next, next.rollDate, &rollError);
    m_state = next;
    if (rebuilt)
        emit rollChanged();
    else
        dropRoll(); // the old roll would show withdrawn students as absent
    if (outcomeUnknown) {
        *error = lost;
        return false;
    }
    if (!withdrawn) {
        *error = failure(QStringLiteral("تعذر حذف الغياب من ملف %1"), next.address, storeWords);
        return false;
    }
    if (!rebuilt) {
        *error = rollError;
        return false;
    }
    return true;
}

QString Register::schoolName() const
{
    return m_state.school >= 0 && m_state.school < schools().size()
               ? schools().at(m_state.school).name
               : QString();
}

bool Register::readSchoolHeading(schooldb::SchoolHeading *heading, QString *error) const
{
    *heading = schooldb::SchoolHeading();
    State next = m_state;
    if (!openStore(&next, error))
        return false;
    QString storeWords;
    if (!next.store->readSchoolHeading(heading, &storeWords)) {
        *error =
            failure(QStringLiteral("تعذر قراءة اسم المدرسة من ملف %1"), next.address, storeWords);
        return false;
    }
    if (heading->name.isEmpty())
        heading->name = schoolName();
    return true;
}

bool Register::readAbsenceRates(int term, long today, absencerates::Picture *picture,
                                QString *error) const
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

bool Register::setSchoolHeading(const schooldb::SchoolHeading &heading, QString *error)
{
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

bool Register::setSteps(const QVector<schooldb::FollowUpStep> &steps, QString *error)
{
    const QString problem = schooldb::checkSteps(steps);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    return writeSchool(
        QStringLiteral("حفظ مراحل المتابعة"), QStringLiteral("تعذر حفظ مراحل المتابعة في ملف %1"),
        [&](SchoolStore &store, QString *words) { return store.writeSteps(steps, words); }, error);
}

bool Register::recordLetters(const QVector<schooldb::LetterIssued> &letters, QString *error)
{
    return writeSchool(
        QStringLiteral("تسجيل إصدار الخطابات"),
        QStringLiteral("تعذر تسجيل إصدار الخطابات في ملف %1"),
        [&](SchoolStore &store, QString *words) { return store.recordLetters(letters, words); },
        error);
}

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
    QString storeWords;
    if (!write(*next.store, &storeWords)) {
        // A commit cut off on a server is told as unknown, then the truth when it is back.
        if (commitLost(next, step, error))
            return false;
        *error = failure(what, next.address, storeWords);
        return false;
    }
    m_state = next;
    return true;
}

bool Register::readReport(const QString &number, int termFilter, QVector<report::Cells> *rows,
                          QString *error)
{
    rows->clear();
    QVector<schooldb::ReportRecord> records;
    if (!readSchool(
            QStringLiteral("تعذر قراءة غياب الطالب من ملف %1"),
            [&](SchoolStore &store, QString *words) {
                return store.readReport(number, termFilter, &records, words);
            },
            error))
        return false;
    for (const schooldb::ReportRecord &r : records)
        rows->append(report::cellsOf(r));
    return true;
}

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
    return readFollowUpOf({true, false, {}, {}}, term, date, list, error);
}

bool Register::readFollowUpOf(const schooldb::RollScope &scope, int term, long date,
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
    QVector<registerlog::Entry> log;
    if (!readSchool(
            QStringLiteral("تعذر قراءة سجل التغييرات من ملف %1"),
            [&](SchoolStore &store, QString *words) { return store.history(number, &log, words); },
            error))
        return false;
    *rows = report::withdrawnOf(log);
    return true;
}

bool Register::undoWithdrawal(qint64 logId, QString *error)
{
    State next = m_state;
    const quint64 rollBefore = m_rollGeneration;
    if (!readyToWrite(&next, error)) {
        if (m_rollGeneration != rollBefore && hasRoll())
            emit rollChanged();
        return false;
    }
    double serial = 0;
    QString storeWords;
    if (!next.store->undoWithdrawal(logId, &serial, &storeWords)) {
        if (commitLost(next, QStringLiteral("إعادة الغياب المحذوف بالتغيير %1").arg(logId), error))
            return false;
        *error = failure(QStringLiteral("تعذر إعادة الغياب المحذوف إلى ملف %1"), next.address,
                         storeWords);
        return false;
    }
    if (!hasRoll() || next.roll.roster.isEmpty()) {
        m_state = next;
        return true;
    }
    // The row put back may be of the roll's date: the roll shows what the store holds.
    QString rollError;
    const bool rebuilt = rebuild(&next, next.rollDate, &rollError);
    m_state = next;
    if (!rebuilt) {
        dropRoll();
        *error = rollError;
        return false;
    }
    emit rollChanged();
    return true;
}

bool Register::readAbsenceDetails(QHash<int, schooldb::ReportRecord> *details,
                                  QVector<schooldb::ClassRow> *classes, QString *error) const
{
    details->clear();
    State next = m_state;
    bool replaced = false;
    if (!openStore(&next, error, &replaced))
        return false;
    if (replaced) { // the roll shown came from the file before
        *error = QStringLiteral("ملف المدرسة %1 استُبدل منذ عُرض الكشف: اضغط زر التحديث أولاً")
                     .arg(next.address.displayName());
        return false;
    }
    QString storeWords;
    bool ok = next.store->readAllClasses(classes, &storeWords);
    QStringList numbers;
    numbers.reserve(next.roll.absent.size());
    for (int p : next.roll.absent)
        numbers.append(next.roll.roster.at(p).number);
    QHash<int, schooldb::ReportRecord> rows;
    ok = ok && next.store->readRowsOnDate(numbers, next.rollDate, &rows, &storeWords);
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

bool Register::readWeeks(QVector<schooldb::WeekRow> *rows, QString *error)
{
    return readSchool(
        QStringLiteral("تعذر قراءة تقويم الأسابيع من ملف %1"),
        [&](SchoolStore &store, QString *words) { return store.readWeeks(rows, words); }, error);
}

} // namespace core
