#include "core/stores/followupsteps.h"

#include "core/stores/schoolstore.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"

#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace core::stores {

namespace {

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
    fail(q, &words);
    *error = QStringLiteral("لم يُنشأ الجدول %1: قد لا يحق لهذا الحساب إنشاء الجداول (على "
                            "الخادم يُنشئه مدير الخادم بنقل المدرسة إليه)\n")
                 .arg(table) +
             words;
    return false;
}

bool writeStepsInTransaction(Store &store, const QVector<FollowUpStep> &steps, QString *error)
{
    if (!ensureTable(store, stepsTable(), stepsTableSql(QString()), error))
        return false;
    QSqlQuery q(store.db());
    if (!q.exec(QStringLiteral("DELETE FROM register_steps")))
        return fail(q, error);
    QVector<FollowUpStep> trimmed = steps;
    for (FollowUpStep &s : trimmed) {
        s.name = s.name.trimmed();
        s.letter = s.letter.trimmed();
    }
    return insertSteps(store.db(), QString(), trimmed, error);
}

} // namespace

bool recordLettersInTransaction(Store &store, const QVector<LetterIssued> &letters, QString *error)
{
    if (!ensureTable(store, lettersTable(), lettersTableSql(QString()), error))
        return false;
    return insertLetters(store.db(), QString(), letters, error);
}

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
    std::stable_sort(steps->begin(), steps->end(),
                     [](const FollowUpStep &a, const FollowUpStep &b) { return a.days < b.days; });
    return true;
}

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
        store.rollback();
        return false;
    }
    return store.commit(error);
}

bool readLettersIssued(Store &store, QVector<LetterIssued> *letters, QString *error)
{
    letters->clear();
    bool exists = false;
    if (!hasTable(store, lettersTable(), &exists, error))
        return false;
    if (!exists)
        return true;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT numberh, step, term, issued_on, at, desk"
                               " FROM register_letters ORDER BY at")))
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

bool insertLetters(const QSqlDatabase &db, const QString &prefix,
                   const QVector<LetterIssued> &letters, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1register_letters (numberh, step, term,"
                                  " issued_on, at, desk) VALUES (?, ?, ?, ?, ?, ?)")
                       .arg(prefix)))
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

} // namespace core::stores
