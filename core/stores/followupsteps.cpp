/*
 * Keeps the follow-up steps (a number of days, a name and a letter text) and the record of letters
 * issued for them. The steps are replaced as a whole list. A letter is identified by student, step
 * and term: the first goes to register_letters, which a unique index guards, and later copies go
 * to register_letters_again. writeSteps and recordLetters open the transaction, and the helpers
 * they call make missing tables, write the rows and rely on that transaction to undo a failure.
 * Files and servers differ in where the index is looked up and in who may create it.
 */
#include "core/stores/followupsteps.h"

#include "core/stores/schoolstore.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"

#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace core::stores {

namespace {

// A table for which columnsOf finds no columns counts as missing. *exists is set only when the
// lookup itself succeeded.
bool hasTable(Store &store, const QString &table, bool *exists, QString *error)
{
    QVector<stores::DeclaredColumn> columns;
    if (!stores::columnsOf(store, table, &columns, error))
        return false;
    *exists = !columns.isEmpty();
    return true;
}

// Creates the table when missing. On a server a desk may write its school's tables but
// not create one: the message says who makes it.
bool ensureTable(Store &store, const QString &table, const QString &sql, QString *error)
{
    bool exists = false;
    if (!hasTable(store, table, &exists, error))
        return false;
    if (exists)
        return true;
    QSqlQuery q(store.db());
    if (q.exec(sql))
        return true;
    QString words;
    // fail is called here for its text alone; the database's own words follow the explanation in
    // the message.
    fail(q, &words);
    *error = QStringLiteral("لم يُنشأ الجدول %1: قد لا يحق لهذا الحساب إنشاء الجداول (على "
                            "الخادم يُنشئه مدير الخادم بنقل المدرسة إليه)\n")
                 .arg(table) +
             words;
    return false;
}

// Replaces the whole list, so the old steps come back after a failed insert only through the
// caller's rollback. An empty list leaves an empty table, which readSteps reads as no steps, not
// as the default ones.
bool writeStepsInTransaction(Store &store, const QVector<FollowUpStep> &steps, QString *error)
{
    if (!ensureTable(store, stepsTable(), stepsTableSql(QString()), error))
        return false;
    QSqlQuery q(store.db());
    if (!q.exec(QStringLiteral("DELETE FROM register_steps")))
        return fail(q, error);
    // Names are stored trimmed, the form in which checkSteps compared them.
    QVector<FollowUpStep> trimmed = steps;
    for (FollowUpStep &s : trimmed) {
        s.name = s.name.trimmed();
        s.letter = s.letter.trimmed();
    }
    return insertSteps(store.db(), QString(), trimmed, error);
}

// One letter: the student, the step and the term, the three the record holds once.
QString letterKey(const LetterIssued &l)
{
    // The line break keeps the parts apart: without it, student 12 with step "3a" and student 123
    // with step "a" would give the same key.
    return l.number + QLatin1Char('\n') + l.step + QLatin1Char('\n') + QString::number(l.term);
}

// A server can hold an index of this name in each school's schema, so the search there is limited
// to this store's schema; a file has only its own sqlite_master.
bool hasLettersIndex(Store &store, bool *exists, QString *error)
{
    QSqlQuery q(store.db());
    const bool server = store.address().kind == StoreAddress::Kind::Server;
    if (!q.prepare(server ? QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = ?"
                                           " AND indexname = ?")
                          : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index'"
                                           " AND name = ?")))
        return fail(q, error);
    // Bound first because the server's statement has the schema as its first placeholder; the
    // index name is the last one in both statements.
    if (server)
        q.addBindValue(store.address().schema);
    q.addBindValue(lettersIndex());
    if (!q.exec())
        return fail(q, error);
    *exists = q.next();
    return true;
}

// A record written before the letters were held once may hold a step twice: the earliest
// row stays, the later ones become second copies. Then the record gets its unique index.
bool mergeRepeatedLetters(Store &store, QString *error)
{
    // The rows are read into memory, and if any repeat, the table is emptied and written again.
    // Between the DELETE and the last INSERT they exist only in memory, so this has to run inside
    // a transaction.
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    const bool server = store.address().kind == StoreAddress::Kind::Server;
    // The rows as they are (another program may have left a Null), earliest first, rows
    // of the same moment in the order they were written.
    if (!q.exec(QStringLiteral("SELECT numberh, step, term, issued_on, at, desk"
                               " FROM register_letters ORDER BY at, %1")
                    .arg(server ? QStringLiteral("ctid") : QStringLiteral("rowid"))))
        return fail(q, error);
    // Values are kept as QVariant and not as LetterIssued, so that a NULL is written back as a
    // NULL instead of an empty string or 0.
    struct Row
    {
        QVariant values[6];
    };
    QVector<Row> rows;
    QSet<QString> seen;
    QVector<int> repeated;
    while (q.next()) {
        Row r;
        QString key;
        for (int c = 0; c < 6; ++c) {
            r.values[c] = q.value(c);
            // The first three columns form the key. A NULL gets a mark of its own, so it differs
            // from an empty string, yet two rows with a NULL in the same place count as repeats.
            if (c < 3)
                key += (r.values[c].isNull() ? QStringLiteral("\x01") : r.values[c].toString()) +
                       QLatin1Char('\n');
        }
        // The size before the append is this row's own index. For rows A, B, A the list becomes
        // {2}: rows 0 and 1 are kept, and row 2 goes to the second copies.
        if (seen.contains(key))
            repeated.append(int(rows.size()));
        seen.insert(key);
        rows.append(r);
    }
    if (q.lastError().isValid())
        return fail(q, error);
    // Ends the SELECT before its table is emptied and the query is used for other statements.
    q.finish();
    // Without repeats the rows stay untouched and only the index is added.
    if (!repeated.isEmpty()) {
        if (!ensureTable(store, lettersAgainTable(), lettersAgainTableSql(QString()), error))
            return false;
        if (!q.exec(QStringLiteral("DELETE FROM register_letters")))
            return fail(q, error);
        QSqlQuery kept(store.db()), again(store.db());
        const QString insert =
            QStringLiteral("INSERT INTO %1 (numberh, step, term, issued_on, at, desk)"
                           " VALUES (?, ?, ?, ?, ?, ?)");
        if (!kept.prepare(insert.arg(lettersTable())))
            return fail(kept, error);
        if (!again.prepare(insert.arg(lettersAgainTable())))
            return fail(again, error);
        const QSet<int> later(repeated.cbegin(), repeated.cend());
        for (int i = 0; i < rows.size(); ++i) {
            QSqlQuery &to = later.contains(i) ? again : kept;
            for (const QVariant &v : rows.at(i).values)
                to.addBindValue(v);
            if (!to.exec())
                return fail(to, error);
        }
    }
    // Comes last because a unique index cannot be built while two rows share a key.
    return q.exec(lettersIndexSql(QString())) || fail(q, error);
}

// The record of letters with its unique index: made when missing; a record made before
// the index gets it, its repeated rows merged first. On a server only the schema's owner
// may add an index: a desk's account leaves it to the owner's next write (the school's
// lock of letters still keeps the desks from issuing a letter twice).
bool ensureLettersTable(Store &store, QString *error)
{
    bool exists = false;
    if (!hasTable(store, lettersTable(), &exists, error))
        return false;
    // A table just made has no rows to merge, so the index can follow at once.
    if (!exists) {
        if (!ensureTable(store, lettersTable(), lettersTableSql(QString()), error))
            return false;
        QSqlQuery q(store.db());
        return q.exec(lettersIndexSql(QString())) || fail(q, error);
    }
    bool indexed = false;
    if (!hasLettersIndex(store, &indexed, error))
        return false;
    if (indexed)
        return true;
    // In a file no owner stands in the way, so a failure here is a real error and ends the write.
    if (store.address().kind != StoreAddress::Kind::Server)
        return mergeRepeatedLetters(store, error);
    // On PostgreSQL a failed statement blocks the rest of its transaction until a rollback. The
    // savepoint confines a refused attempt, so the letters can still be recorded in the same
    // transaction.
    const QString mark = QStringLiteral("letters_index");
    if (!store.savepoint(mark, error))
        return false;
    // The refusal is kept apart from *error, because it is passed on only when the connection is
    // gone.
    QString refused;
    if (mergeRepeatedLetters(store, &refused))
        return store.release(mark, error);
    store.rollbackTo(mark);
    // After a lost connection nothing more can be written in this transaction, so this failure is
    // not passed over as a refusal is.
    if (store.connectionLost()) {
        *error = refused;
        return false;
    }
    // Goes on without the index; recordLettersInTransaction still compares each letter with the
    // record itself.
    return true;
}

} // namespace

// Expects the caller's write transaction. The table is put in order first, as that may move
// repeated rows out, and only then is it read and compared. With A on record and A, B, B given,
// fresh becomes {B} and again becomes {A, B}.
bool recordLettersInTransaction(Store &store, const QVector<LetterIssued> &letters, QString *error)
{
    if (!ensureLettersTable(store, error))
        return false;
    QVector<LetterIssued> recorded;
    if (!readLettersIssued(store, &recorded, error))
        return false;
    QSet<QString> issued;
    for (const LetterIssued &l : std::as_const(recorded))
        issued.insert(letterKey(l));
    // A letter recorded before is a second copy: noted beside the first, which stays the
    // step's one row.
    QVector<LetterIssued> fresh, again;
    for (const LetterIssued &l : letters) {
        const QString key = letterKey(l);
        if (issued.contains(key)) {
            again.append(l);
        } else {
            // Adding the key at once also catches a letter that appears twice in the same call.
            issued.insert(key);
            fresh.append(l);
        }
    }
    // The table of second copies is made only when there is something to put in it.
    if (!again.isEmpty() &&
        !ensureTable(store, lettersAgainTable(), lettersAgainTableSql(QString()), error))
        return false;
    return insertLetters(store.db(), QString(), fresh, error) &&
           insertLettersAgain(store.db(), QString(), again, error);
}

// Used by readSteps as long as register_steps does not exist. The second and third letters spell
// out their five and ten days in words, so a changed number needs a changed text.
QVector<FollowUpStep> defaultSteps()
{
    return {
        {3, QStringLiteral("تنبيه"),
         QStringLiteral("نفيدكم بأن ابنكم تغيّب عن المدرسة في الأيام المبيّنة أدناه دون عذر "
                        "مقبول، ونأمل متابعته والحرص على انتظامه في الحضور.")},
        {5, QStringLiteral("إنذار أول"),
         QStringLiteral("نحيطكم علماً بأن غياب ابنكم دون عذر مقبول بلغ خمسة أيام، وهذا إنذار "
                        "أول. نأمل مراجعة المدرسة والتعاون معها على انتظامه، علماً بأن استمرار "
                        "غيابه يعرّضه للإجراءات النظامية.")},
        {10, QStringLiteral("إنذار ثان"),
         QStringLiteral("نحيطكم علماً بأن غياب ابنكم دون عذر مقبول بلغ عشرة أيام، وهذا إنذار "
                        "ثان، وقد أُحيل إلى الموجّه الطلابي. نأمل مراجعة المدرسة خلال ثلاثة أيام "
                        "من تاريخ هذا الخطاب.")},
    };
}

QString stepsTable()
{
    return QStringLiteral("register_steps");
}

QString lettersTable()
{
    return QStringLiteral("register_letters");
}

QString lettersAgainTable()
{
    return QStringLiteral("register_letters_again");
}

// lettersIndexSql writes this name out again, and the two must agree: hasLettersIndex searches for
// this one, and a mismatch would make the index look missing on every write.
QString lettersIndex()
{
    return QStringLiteral("register_letters_once");
}

QString stepsTableSql(const QString &prefix)
{
    return QStringLiteral("CREATE TABLE %1register_steps (days integer, name text, letter text)")
        .arg(prefix);
}

QString lettersTableSql(const QString &prefix)
{
    return QStringLiteral("CREATE TABLE %1register_letters (numberh text, step text,"
                          " term integer, issued_on text, at text, desk text)")
        .arg(prefix);
}

// The three columns are those of letterKey. If one changes without the other, letters taken as
// fresh could break the index, or real repeats could pass it.
QString lettersIndexSql(const QString &prefix)
{
    // On a server the index is made in its table's schema, so its name takes no prefix.
    return QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS register_letters_once"
                          " ON %1register_letters (numberh, step, term)")
        .arg(prefix);
}

// Has the columns of register_letters but gets no unique index, so the same letter can be noted
// here many times.
QString lettersAgainTableSql(const QString &prefix)
{
    return QStringLiteral("CREATE TABLE %1register_letters_again (numberh text, step text,"
                          " term integer, issued_on text, at text, desk text)")
        .arg(prefix);
}

// Returns the first problem found, or an empty string when the list can be stored. Names are
// compared trimmed, so "A" and "A " count as repeated, and no two steps may share a number of
// days.
QString checkSteps(const QVector<FollowUpStep> &steps)
{
    QSet<QString> names;
    QSet<int> days;
    for (const FollowUpStep &s : steps) {
        const QString name = s.name.trimmed();
        if (name.isEmpty())
            return QStringLiteral("لكل مرحلة اسم");
        if (s.days < 1)
            return QStringLiteral("عدد أيام المرحلة «%1» يوم واحد على الأقل").arg(name);
        if (names.contains(name))
            return QStringLiteral("المرحلة «%1» مكررة").arg(name);
        if (days.contains(s.days))
            return QStringLiteral("مرحلتان بعدد الأيام نفسه (%1)").arg(s.days);
        names.insert(name);
        days.insert(s.days);
    }
    return QString();
}

// A missing table gives the default steps, while an existing table without usable rows gives an
// empty list.
bool readSteps(Store &store, QVector<FollowUpStep> *steps, QString *error)
{
    steps->clear();
    bool exists = false;
    if (!hasTable(store, stepsTable(), &exists, error))
        return false;
    if (!exists) {
        *steps = defaultSteps();
        return true;
    }
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT days, name, letter FROM register_steps")))
        return fail(q, error);
    while (q.next()) {
        FollowUpStep s;
        s.days = q.value(0).toInt();
        s.name = q.value(1).toString().trimmed();
        s.letter = q.value(2).toString().trimmed();
        // A row another program left without a name or days reaches no one.
        if (s.days >= 1 && !s.name.isEmpty())
            steps->append(s);
    }
    if (q.lastError().isValid())
        return fail(q, error);
    // The SELECT sets no order, so the steps are sorted here by rising days. Equal days, which
    // checkSteps refuses but another program could leave, stay in the order read.
    std::stable_sort(steps->begin(), steps->end(),
                     [](const FollowUpStep &a, const FollowUpStep &b) { return a.days < b.days; });
    return true;
}

// The list is checked before the transaction opens, so a refused one touches nothing in the store.
bool writeSteps(Store &store, const QVector<FollowUpStep> &steps, QString *error)
{
    const QString problem = checkSteps(steps);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    if (!store.beginWrite(error))
        return false;
    if (!writeStepsInTransaction(store, steps, error)) {
        // Takes back the DELETE as well as a table made in this attempt, so the earlier steps
        // remain.
        store.rollback();
        return false;
    }
    return store.commit(error);
}

namespace {

// A missing table is an empty list and no error. After a failure midway the rows read so far stay
// in the list, so the result must be checked before using it. NULLs become empty strings or 0
// here, unlike in mergeRepeatedLetters.
bool readLetters(Store &store, const QString &table, QVector<LetterIssued> *letters, QString *error)
{
    letters->clear();
    bool exists = false;
    if (!hasTable(store, table, &exists, error))
        return false;
    if (!exists)
        return true;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT numberh, step, term, issued_on, at, desk"
                               " FROM %1 ORDER BY at")
                    .arg(table)))
        return fail(q, error);
    while (q.next()) {
        LetterIssued l;
        l.number = q.value(0).toString();
        l.step = q.value(1).toString();
        l.term = q.value(2).toInt();
        l.issuedOn = q.value(3).toString();
        l.at = q.value(4).toString();
        l.desk = q.value(5).toString();
        letters->append(l);
    }
    if (q.lastError().isValid())
        return fail(q, error);
    return true;
}

} // namespace

bool readLettersIssued(Store &store, QVector<LetterIssued> *letters, QString *error)
{
    return readLetters(store, lettersTable(), letters, error);
}

bool readLettersAgain(Store &store, QVector<LetterIssued> *letters, QString *error)
{
    return readLetters(store, lettersAgainTable(), letters, error);
}

// Keeps the first of each key in list order, so the list should come earliest first, as
// readLettersIssued gives it. A, B, A leaves A, B and adds the second A to *again, which is
// appended to and not cleared.
void separateRepeatedLetters(QVector<LetterIssued> *letters, QVector<LetterIssued> *again)
{
    QSet<QString> seen;
    QVector<LetterIssued> first;
    for (const LetterIssued &l : std::as_const(*letters)) {
        const QString key = letterKey(l);
        if (seen.contains(key)) {
            again->append(l);
        } else {
            seen.insert(key);
            first.append(l);
        }
    }
    *letters = first;
}

// An empty list returns before the transaction, so it neither takes the write nor creates a table.
bool recordLetters(Store &store, const QVector<LetterIssued> &letters, QString *error)
{
    if (letters.isEmpty())
        return true;
    if (!store.beginWrite(error))
        return false;
    if (!recordLettersInTransaction(store, letters, error)) {
        store.rollback();
        return false;
    }
    return store.commit(error);
}

// Writes the steps exactly as given; trimming and checking belong to the callers, as do the table
// and the transaction.
bool insertSteps(const QSqlDatabase &db, const QString &prefix, const QVector<FollowUpStep> &steps,
                 QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1register_steps (days, name, letter)"
                                  " VALUES (?, ?, ?)")
                       .arg(prefix)))
        return fail(q, error);
    for (const FollowUpStep &s : steps) {
        q.addBindValue(s.days);
        q.addBindValue(s.name);
        q.addBindValue(s.letter);
        if (!q.exec())
            return fail(q, error);
    }
    return true;
}

namespace {

bool insertInto(const QSqlDatabase &db, const QString &table, const QVector<LetterIssued> &letters,
                QString *error)
{
    // Has to come before prepare: the table of second copies may not exist when there are none,
    // and preparing an INSERT into a missing table fails.
    if (letters.isEmpty())
        return true;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (numberh, step, term,"
                                  " issued_on, at, desk) VALUES (?, ?, ?, ?, ?, ?)")
                       .arg(table)))
        return fail(q, error);
    for (const LetterIssued &l : letters) {
        q.addBindValue(l.number);
        q.addBindValue(l.step);
        q.addBindValue(l.term);
        q.addBindValue(l.issuedOn);
        q.addBindValue(l.at);
        q.addBindValue(l.desk);
        if (!q.exec())
            return fail(q, error);
    }
    return true;
}

} // namespace

// Where the unique index exists, a letter already on record makes the insert fail, so repeats have
// to be separated beforehand.
bool insertLetters(const QSqlDatabase &db, const QString &prefix,
                   const QVector<LetterIssued> &letters, QString *error)
{
    return insertInto(db, prefix + lettersTable(), letters, error);
}

bool insertLettersAgain(const QSqlDatabase &db, const QString &prefix,
                        const QVector<LetterIssued> &letters, QString *error)
{
    return insertInto(db, prefix + lettersAgainTable(), letters, error);
}

} // namespace core::stores
