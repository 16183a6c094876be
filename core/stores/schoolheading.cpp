/*
 * Reads and writes the school's name and office, kept as a single row in register_school. Writing
 * checks the name, opens a write transaction, creates the table if it is missing, replaces the row
 * and commits; a failure on the way rolls all of it back. Reading never creates the table and
 * gives an empty heading when there is none.
 */
#include "core/stores/schoolheading.h"

#include "core/stores/schoolstore.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"

#include <QSqlQuery>

namespace core::stores {

QString schoolHeadingTable()
{
    return QStringLiteral("register_school");
}

namespace {

// A table whose column list comes back empty is taken as missing; exists is set only when the call
// succeeds.
bool hasTable(Store &store, bool *exists, QString *error)
{
    QVector<stores::DeclaredColumn> columns;
    if (!stores::columnsOf(store, schoolHeadingTable(), &columns, error))
        return false;
    *exists = !columns.isEmpty();
    return true;
}

// Must run between beginWrite and commit, and error must not be null, since the message for a
// failed CREATE TABLE is written straight into it with the database's own words at the end.
bool writeInTransaction(Store &store, const SchoolHeading &heading, QString *error)
{
    bool exists = false;
    if (!hasTable(store, &exists, error))
        return false;
    QSqlQuery q(store.db());
    if (!exists &&
        !q.exec(QStringLiteral("CREATE TABLE register_school (name TEXT, office TEXT)"))) {
        // On a server, a desk may write its school's tables but not create one.
        QString words;
        fail(q, &words);
        *error = QStringLiteral("لم يُنشأ جدول اسم المدرسة register_school: قد لا يحق لهذا الحساب "
                                "إنشاء الجداول (على الخادم يُنشئه مدير الخادم بنقل المدرسة إليه من "
                                "جديد، أو بالأمر CREATE TABLE register_school (name text, office "
                                "text) مع منح حساب الأجهزة حق الكتابة فيه)\n") +
                 words;
        return false;
    }
    // The table has no key to update by, so the old row is removed and a new one added; the shared
    // transaction keeps the old heading if the INSERT fails.
    if (!q.exec(QStringLiteral("DELETE FROM register_school")))
        return fail(q, error);
    if (!q.prepare(QStringLiteral("INSERT INTO register_school (name, office) VALUES (?, ?)")))
        return fail(q, error);
    q.addBindValue(heading.name.trimmed());
    q.addBindValue(heading.office.trimmed());
    if (!q.exec())
        return fail(q, error);
    return true;
}

} // namespace

bool readSchoolHeading(Store &store, SchoolHeading *heading, QString *error)
{
    *heading = SchoolHeading();
    bool exists = false;
    if (!hasTable(store, &exists, error))
        return false;
    if (!exists)
        return true;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT name, office FROM register_school")))
        return fail(q, error);
    if (q.next()) {
        heading->name = q.value(0).toString().trimmed();
        heading->office = q.value(1).toString().trimmed();
    }
    return true;
}

bool writeSchoolHeading(Store &store, const SchoolHeading &heading, QString *error)
{
    // Checked before the transaction opens, so a blank name changes nothing. An empty office is
    // accepted.
    if (heading.name.trimmed().isEmpty()) {
        *error = QStringLiteral("اكتب اسم المدرسة");
        return false;
    }
    if (!store.beginWrite(error))
        return false;
    if (!writeInTransaction(store, heading, error)) {
        store.rollback();
        return false;
    }
    return store.commit(error);
}

} // namespace core::stores
