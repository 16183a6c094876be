/*
 * Gives a school database a lasting mark of its own: a random id and a school code in a one-row
 * table inside the file. Both writers read first and return at once when an id is there, so an id
 * once kept is not replaced. keepSchoolIdentity takes that first look without a transaction, then
 * opens one and leaves the second look and the insert to makeSchoolIdentity, which neither begins
 * nor ends one. The two remaining helpers take a code out of a file name and put an identity into
 * words.
 */
#include "core/stores/schoolidentity.h"

#include "core/stores/schoolstore.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace core::stores {

QString schoolIdentityTable()
{
    return QStringLiteral("register_identity");
}

QString schoolCodeOfFile(const QString &path)
{
    // The match is case-sensitive and covers the whole name without its folder: data/m12TIBR.mdb
    // gives 12, m12tibr.mdb gives nothing.
    static const QRegularExpression pattern(QStringLiteral("^m(.+)TIBR\\.mdb$"));
    const QRegularExpressionMatch m = pattern.match(QFileInfo(path).fileName());
    // The pattern alone would read maTIBR.mdb as a school whose code is a.
    if (!m.hasMatch() || m.captured(0) == QLatin1String("maTIBR.mdb"))
        return QString();
    return m.captured(1);
}

bool readSchoolIdentity(Store &store, SchoolIdentity *identity, QString *error)
{
    *identity = SchoolIdentity();
    QVector<stores::DeclaredColumn> columns;
    if (!stores::columnsOf(store, schoolIdentityTable(), &columns, error))
        return false;
    if (columns.isEmpty())
        return true;
    QSqlQuery q(store.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT id, code FROM register_identity")))
        return fail(q, error);
    if (q.next()) {
        identity->id = q.value(0).toString().trimmed();
        identity->code = q.value(1).toString().trimmed();
    }
    if (q.lastError().isValid())
        return fail(q, error);
    return true;
}

bool makeSchoolIdentity(Store &store, const QString &code, QString *error)
{
    SchoolIdentity kept;
    if (!readSchoolIdentity(store, &kept, error))
        return false;
    if (!kept.isEmpty())
        return true;
    QSqlQuery q(store.db());
    // A row with an empty id counts as no identity, so any such row is deleted before the insert
    // and the table keeps a single row.
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS register_identity"
                               " (id TEXT NOT NULL, code TEXT)")) ||
        !q.exec(QStringLiteral("DELETE FROM register_identity")) ||
        !q.prepare(QStringLiteral("INSERT INTO register_identity (id, code) VALUES (?, ?)")))
        return fail(q, error);
    q.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
    q.addBindValue(code);
    if (!q.exec())
        return fail(q, error);
    return true;
}

bool keepSchoolIdentity(Store &store, const QString &code, QString *error)
{
    SchoolIdentity kept;
    if (!readSchoolIdentity(store, &kept, error))
        return false;
    if (!kept.isEmpty())
        return true;
    if (!store.beginWrite(error))
        return false;
    // Looked for again under the write lock: another desk may have made it meanwhile.
    if (!makeSchoolIdentity(store, code, error)) {
        store.rollback();
        return false;
    }
    return store.commit(error);
}

QString describeSchool(const SchoolIdentity &identity, const QString &name)
{
    QStringList parts;
    if (!identity.code.isEmpty())
        parts.append(QStringLiteral("الرمز %1").arg(identity.code));
    // The first eight characters of the id are the UUID's first group, before its first hyphen.
    parts.append(QStringLiteral("المعرّف %1").arg(identity.id.left(8)));
    const QString details = parts.join(QStringLiteral("، "));
    if (name.isEmpty())
        return QStringLiteral("(%1)").arg(details);
    return QStringLiteral("«%1» (%2)").arg(name, details);
}

} // namespace core::stores
