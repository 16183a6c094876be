#include "core/installation/servermove.h"

#include "core/safekeeping/health.h"
#include "core/stores/datadir.h"
#include "core/stores/numbers.h"
#include "core/stores/schoolidentity.h"
#include "core/stores/schoolstore.h"
#include "core/stores/settingsstore.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"
#include "core/stores/tablecopy.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace core::installation {

namespace {

struct Source
{
    QString path;
    QString schema;
};

struct SourceColumn
{
    QString name;       // as in the SQLite store
    QString serverName; // lower case, as the register's unquoted names reach the server
    QString type;
};

bool failed(const QSqlQuery &q, QString *error)
{
    *error = queryErrorText(q);
    return false;
}

bool run(QSqlQuery &q, const QString &sql, QString *error)
{
    if (!q.exec(sql)) {
        *error = queryErrorText(q);
        return false;
    }
    return true;
}

// A table or column name that the server can hold as it is: not empty, at most 63
// bytes, without a dot (the driver reads a dot as a schema separator) or a Null.
bool isMovableName(const QString &name)
{
    return !name.isEmpty() && name.toUtf8().size() <= 63 && !name.contains(QLatin1Char('.')) &&
           !name.contains(QChar(0));
}

bool readColumns(Store &source, const QString &table, QVector<SourceColumn> *columns,
                 QString *error)
{
    columns->clear();
    QSqlQuery q(source.db());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)")))
        return failed(q, error);
    q.addBindValue(table);
    if (!q.exec()) {
        *error = queryErrorText(q);
        return false;
    }
    QStringList declared;
    while (q.next()) {
        SourceColumn c;
        c.name = q.value(0).toString();
        c.serverName = c.name.toLower();
        if (!isMovableName(c.name)) {
            *error =
                QStringLiteral("الجدول %1: اسم الحقل «%2» لا يصلح على الخادم").arg(table, c.name);
            return false;
        }
        columns->append(c);
        declared.append(q.value(1).toString());
    }
    if (columns->isEmpty())
        return true;
    // How many values of each kind every column holds, in one pass over the table.
    QStringList counts;
    for (const SourceColumn &c : *columns) {
        const QString name = stores::quoteIdentifier(c.name);
        for (const char *kind : {"integer", "real", "text", "blob"})
            counts.append(QStringLiteral("coalesce(sum(typeof(%1) = '%2'), 0)")
                              .arg(name, QLatin1String(kind)));
    }
    if (!run(q,
             QStringLiteral("SELECT %1 FROM %2")
                 .arg(counts.join(QStringLiteral(", ")), stores::quoteIdentifier(table)),
             error))
        return false;
    if (!q.next()) {
        *error = queryErrorText(q);
        return false;
    }
    for (int i = 0; i < columns->size(); ++i) {
        SourceColumn &c = (*columns)[i];
        c.type = serverType(c.name, declared.at(i), q.value(4 * i).toLongLong(),
                            q.value(4 * i + 1).toLongLong(), q.value(4 * i + 2).toLongLong(),
                            q.value(4 * i + 3).toLongLong());
        if (c.type.isEmpty()) {
            *error = QStringLiteral("الجدول %1: الحقل %2 يخلط بيانات ثنائية بقيم أخرى")
                         .arg(table, c.name);
            return false;
        }
    }
    return true;
}

// A value of the SQLite store as the server column of that type takes it.
bool serverValue(const QVariant &value, const QString &type, QVariant *out)
{
    if (value.isNull()) {
        *out = QVariant();
        return true;
    }
    const bool number = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ||
                        value.typeId() == QMetaType::Double;
    if (type == QLatin1String("text")) {
        if (number) {
            QString text;
            stores::readAsText(value, &text);
            *out = text;
        } else {
            *out = value.toString();
        }
        return true;
    }
    if (type == QLatin1String("bytea")) {
        *out = value.toByteArray();
        return true;
    }
    bool ok = true;
    if (type == QLatin1String("bigint"))
        *out = number ? value.toLongLong() : value.toString().trimmed().toLongLong(&ok);
    else
        *out = number ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
    return ok;
}

bool copyTable(Store &source, const QSqlDatabase &db, const QString &schema, const QString &table,
               qint64 *rows, QString *error)
{
    QSqlQuery server(db);
    QVector<SourceColumn> columns;
    if (!readColumns(source, table, &columns, error))
        return false;
    const QSqlDriver *driver = server.driver();
    const QString target = driver->escapeIdentifier(schema, QSqlDriver::TableName) +
                           QLatin1Char('.') +
                           driver->escapeIdentifier(table.toLower(), QSqlDriver::TableName);
    QStringList definitions, names, marks;
    for (const SourceColumn &c : columns) {
        const QString name = driver->escapeIdentifier(c.serverName, QSqlDriver::FieldName);
        definitions.append(name + QLatin1Char(' ') + c.type);
        names.append(name);
        marks.append(QStringLiteral("?"));
    }
    if (!run(server,
             QStringLiteral("CREATE TABLE %1 (%2)")
                 .arg(target, definitions.join(QStringLiteral(", "))),
             error))
        return false;
    *rows = 0;
    if (columns.isEmpty())
        return true;

    // Many rows a statement: one round trip per row would take minutes for a large school.
    const int batch = qMax(1, qMin(500, 30000 / int(columns.size())));
    const QString row = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    const auto insertText = [&](int count) {
        QStringList rowsText;
        for (int i = 0; i < count; ++i)
            rowsText.append(row);
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(target, names.join(QStringLiteral(", ")), rowsText.join(QStringLiteral(", ")));
    };
    QSqlQuery full(db);
    if (!full.prepare(insertText(batch))) {
        *error = queryErrorText(full);
        return false;
    }
    QSqlQuery read(source.db());
    read.setForwardOnly(true);
    QStringList sourceNames;
    for (const SourceColumn &c : columns)
        sourceNames.append(stores::quoteIdentifier(c.name));
    if (!read.exec(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                .arg(sourceNames.join(QStringLiteral(", ")), stores::quoteIdentifier(table))) &&
        !read.exec(
            QStringLiteral("SELECT %1 FROM %2")
                .arg(sourceNames.join(QStringLiteral(", ")), stores::quoteIdentifier(table)))) {
        *error = queryErrorText(read);
        return false;
    }
    QVariantList pending;
    int pendingRows = 0;
    const auto flush = [&](QSqlQuery &insert) {
        for (const QVariant &v : std::as_const(pending))
            insert.addBindValue(v);
        if (!insert.exec()) {
            *error = QStringLiteral("الجدول %1: ").arg(table) + queryErrorText(insert);
            return false;
        }
        *rows += pendingRows;
        pending.clear();
        pendingRows = 0;
        return true;
    };
    while (read.next()) {
        for (int i = 0; i < columns.size(); ++i) {
            QVariant value;
            if (!serverValue(read.value(i), columns.at(i).type, &value)) {
                *error = QStringLiteral("الجدول %1، الحقل %2: القيمة «%3» ليست عدداً")
                             .arg(table, columns.at(i).name, read.value(i).toString());
                return false;
            }
            pending.append(value);
        }
        if (++pendingRows == batch && !flush(full))
            return false;
    }
    if (read.lastError().isValid()) {
        *error = queryErrorText(read);
        return false;
    }
    if (pendingRows > 0) {
        QSqlQuery tail(db);
        if (!tail.prepare(insertText(pendingRows))) {
            *error = queryErrorText(tail);
            return false;
        }
        if (!flush(tail))
            return false;
    }
    return true;
}

// The log of changes written by the server itself: every row added to or removed from
// st_gheyab, by the register or by any other program, adds its log row in the same
// transaction. The function runs with the rights of the school's owner (who moves the
// school), so desks need no right on register_log and cannot forge or skip a log row.
// The desk's name, the time and the action come from the desk's transaction settings
// where it gave them; ids come from a sequence, so no desk waits for another's log row.
QString logTriggerSql(const QString &schema)
{
    return QStringLiteral(
               "CREATE SEQUENCE %1.register_log_id_seq;"
               " SELECT setval('%1.register_log_id_seq', coalesce(max(id), 0) + 1, false)"
               " FROM %1.register_log;"
               " CREATE FUNCTION %1.register_log_row() RETURNS trigger LANGUAGE plpgsql"
               " SECURITY DEFINER SET search_path = %1, pg_temp AS $body$"
               " DECLARE changed json; act text; BEGIN"
               " IF TG_OP = 'INSERT' THEN changed := row_to_json(NEW);"
               " act := coalesce(nullif(current_setting('register.action', true), ''), 'record');"
               " ELSE changed := row_to_json(OLD); act := 'withdraw'; END IF;"
               " INSERT INTO register_log (id, at, desk, action, numberh, content, undoes)"
               " VALUES (nextval('register_log_id_seq'),"
               " coalesce(nullif(current_setting('register.at', true), ''),"
               " to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')),"
               " coalesce(nullif(current_setting('register.desk', true), ''), session_user),"
               " act, changed->>'numberh', changed::text,"
               " CASE WHEN TG_OP = 'INSERT' THEN"
               " nullif(current_setting('register.undoes', true), '')::bigint END);"
               " RETURN NULL; END $body$;"
               " CREATE TRIGGER register_log_rows AFTER INSERT OR DELETE ON %1.st_gheyab"
               " FOR EACH ROW EXECUTE FUNCTION %1.register_log_row()")
        .arg(schema);
}

// register_steps, register_letters (with its unique index), register_letters_again and
// register_calendar of a school in the schema: made
// with their own layout, with the file's rows, or the default steps when the file keeps
// none.
bool copyFollowUpTables(Store &store, const QSqlDatabase &db, const QString &schemaName,
                        const QString &schema, MoveResult *result, QString *error)
{
    const QString prefix = schema + QLatin1Char('.');
    QSqlQuery server(db);
    if (!run(server, stores::stepsTableSql(prefix), error) ||
        !run(server, stores::lettersTableSql(prefix), error) ||
        !run(server, stores::lettersIndexSql(prefix), error) ||
        !run(server, stores::lettersAgainTableSql(prefix), error))
        return false;
    QVector<stores::FollowUpStep> steps;
    QVector<stores::LetterIssued> letters, again;
    if (!stores::readSteps(store, &steps, error) ||
        !stores::readLettersIssued(store, &letters, error) ||
        !stores::readLettersAgain(store, &again, error))
        return false;
    // A file written before each letter was held once may hold a step twice: the earliest
    // is the letter, the later ones its second copies.
    stores::separateRepeatedLetters(&letters, &again);
    if (!stores::insertSteps(db, prefix, steps, error) ||
        !stores::insertLetters(db, prefix, letters, error) ||
        !stores::insertLettersAgain(db, prefix, again, error))
        return false;
    result->tables.append({schemaName, stores::stepsTable(), int(steps.size())});
    result->tables.append({schemaName, stores::lettersTable(), int(letters.size())});
    result->tables.append({schemaName, stores::lettersAgainTable(), int(again.size())});
    // The terms and holidays as entered, with their own layout; empty when the file keeps
    // only its weeks. Desks read it (the schema's SELECT) and never write it.
    QVector<stores::CalendarSpan> spans;
    if (!run(server, stores::calendarTableSql(prefix), error) ||
        !stores::readCalendarSpans(store, &spans, error) ||
        !stores::insertCalendarSpans(db, prefix, spans, error))
        return false;
    result->tables.append({schemaName, stores::calendarTable(), int(spans.size())});
    return true;
}

// The schema of one store on the server: every table, its rows and the register's
// indexes. Appends the tables copied to result.
bool copyStore(const Source &source, const QSqlDatabase &db, MoveResult *result, QString *error)
{
    QSqlQuery server(db);
    Store store;
    if (!store.open(source.path, Store::Mode::ReadOnly, error))
        return false;
    QStringList tables;
    if (!stores::tableNames(store, &tables, error))
        return false;
    const QSqlDriver *driver = server.driver();
    const QString schema = driver->escapeIdentifier(source.schema, QSqlDriver::TableName);
    if (!run(server, QStringLiteral("CREATE SCHEMA ") + schema, error))
        return false;
    QHash<QString, QStringList> columnsOf;
    const bool school = tables.contains(QStringLiteral("st_gheyab"), Qt::CaseInsensitive);
    for (const QString &table : std::as_const(tables)) {
        if (!isMovableName(table)) {
            *error = QStringLiteral("اسم الجدول «%1» لا يصلح على الخادم").arg(table);
            return false;
        }
        if (school && (table.compare(QLatin1String("register_log"), Qt::CaseInsensitive) == 0 ||
                       table.compare(stores::stepsTable(), Qt::CaseInsensitive) == 0 ||
                       table.compare(stores::lettersTable(), Qt::CaseInsensitive) == 0 ||
                       table.compare(stores::lettersAgainTable(), Qt::CaseInsensitive) == 0 ||
                       table.compare(stores::calendarTable(), Qt::CaseInsensitive) == 0))
            continue; // made below with their own layout
        MovedTable moved{source.schema, table.toLower(), 0};
        if (!copyTable(store, db, source.schema, table, &moved.rows, error)) {
            error->prepend(QStringLiteral("%1: ").arg(QFileInfo(source.path).fileName()));
            return false;
        }
        result->tables.append(moved);
    }
    // Every school gets the log of changes, with its own layout (whatever the rows of an
    // empty log would suggest), and the rows it has.
    if (school) {
        if (!run(server,
                 QStringLiteral("CREATE TABLE %1.register_log (id bigint, at text, desk text,"
                                " action text, numberh text, content text, undoes bigint)")
                     .arg(schema),
                 error) ||
            // Each new log row takes the highest id + 1, through this index.
            !run(server,
                 QStringLiteral("CREATE INDEX register_log_id ON %1.register_log (id)").arg(schema),
                 error))
            return false;
        MovedTable log{source.schema, QStringLiteral("register_log"), 0};
        if (tables.contains(QStringLiteral("register_log"), Qt::CaseInsensitive)) {
            QSqlQuery rows(store.db());
            rows.setForwardOnly(true);
            if (!rows.exec(QStringLiteral("SELECT id, at, desk, action, numberh, content, undoes"
                                          " FROM register_log ORDER BY id")))
                return failed(rows, error);
            QSqlQuery insert(db);
            if (!insert.prepare(
                    QStringLiteral("INSERT INTO %1.register_log (id, at, desk, action,"
                                   " numberh, content, undoes) VALUES (?, ?, ?, ?, ?, ?,"
                                   " ?)")
                        .arg(schema)))
                return failed(insert, error);
            while (rows.next()) {
                for (int c = 0; c < 7; ++c)
                    insert.bindValue(c, rows.value(c));
                if (!insert.exec())
                    return failed(insert, error);
                ++log.rows;
            }
            if (rows.lastError().isValid())
                return failed(rows, error);
        }
        if (!run(server, logTriggerSql(schema), error))
            return false;
        result->tables.append(log);
        // The school's name and office: copied above when the file keeps them, made
        // empty here otherwise, since a desk may write the table but not create it.
        if (!tables.contains(stores::schoolHeadingTable(), Qt::CaseInsensitive)) {
            if (!run(server,
                     QStringLiteral("CREATE TABLE %1.%2 (name text, office text)")
                         .arg(schema, stores::schoolHeadingTable()),
                     error))
                return false;
            result->tables.append({source.schema, stores::schoolHeadingTable(), 0});
        }
        // The school's identity: copied above when the file has one, made here otherwise,
        // so that the school on the server has one as the file would have had.
        if (!tables.contains(stores::schoolIdentityTable(), Qt::CaseInsensitive)) {
            if (!run(server,
                     QStringLiteral("CREATE TABLE %1.%2 (id text NOT NULL, code text)")
                         .arg(schema, stores::schoolIdentityTable()),
                     error))
                return false;
            QSqlQuery insert(db);
            if (!insert.prepare(QStringLiteral("INSERT INTO %1.%2 (id, code) VALUES (?, ?)")
                                    .arg(schema, stores::schoolIdentityTable())))
                return failed(insert, error);
            insert.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
            insert.addBindValue(stores::schoolCodeOfFile(source.path));
            if (!insert.exec())
                return failed(insert, error);
            result->tables.append({source.schema, stores::schoolIdentityTable(), 1});
        }
        // The follow-up steps and the letters sent, with their own layout; a school that
        // kept no steps gets the defaults it followed, since on the server an empty table
        // means no steps at all.
        if (!copyFollowUpTables(store, db, source.schema, schema, result, error))
            return false;
    }
    // The register's indexes, on the tables that hold their columns.
    for (const stores::IndexDefinition &index : stores::registerIndexes()) {
        if (!tables.contains(index.table, Qt::CaseInsensitive))
            continue;
        QSqlQuery probe(db);
        if (!probe.prepare(QStringLiteral(
                "SELECT count(*) FROM information_schema.columns WHERE table_schema = ?"
                " AND table_name = ? AND column_name = ANY (string_to_array(?, ','))")))
            return failed(probe, error);
        probe.addBindValue(source.schema);
        probe.addBindValue(index.table.toLower());
        probe.addBindValue(index.columns.join(QLatin1Char(',')).toLower());
        if (!probe.exec() || !probe.next()) {
            *error = queryErrorText(probe);
            return false;
        }
        if (probe.value(0).toInt() != index.columns.size())
            continue;
        QStringList columns;
        for (const QString &c : index.columns)
            columns.append(driver->escapeIdentifier(c.toLower(), QSqlDriver::FieldName));
        if (!run(server,
                 QStringLiteral("CREATE INDEX %1 ON %2.%3 (%4)")
                     .arg(driver->escapeIdentifier(index.name, QSqlDriver::TableName), schema,
                          driver->escapeIdentifier(index.table.toLower(), QSqlDriver::TableName),
                          columns.join(QStringLiteral(", "))),
                 error))
            return false;
    }
    for (const QString &table : std::as_const(tables)) {
        if (!run(server,
                 QStringLiteral("ANALYZE %1.%2")
                     .arg(schema, driver->escapeIdentifier(table.toLower(), QSqlDriver::TableName)),
                 error))
            return false;
    }
    return true;
}

} // namespace

QString deskRole()
{
    return QStringLiteral("daily_absence_desk");
}

QString serverType(const QString &column, const QString &declaredType, qint64 integers,
                   qint64 reals, qint64 texts, qint64 blobs)
{
    const QString name = column.toLower();
    if (name == QLatin1String("numberh") || name == QLatin1String("othr"))
        return QStringLiteral("text");
    const QStringList numeric = {QStringLiteral("date1_d"), QStringLiteral("date1_m"),
                                 QStringLiteral("date1_y"), QStringLiteral("term"),
                                 QStringLiteral("mosalsal")};
    if (numeric.contains(name))
        return QStringLiteral("double precision");
    if (blobs > 0)
        return integers + reals + texts == 0 ? QStringLiteral("bytea") : QString();
    if (texts > 0)
        return QStringLiteral("text");
    const QString declared = declaredType.toUpper();
    const bool realDeclared = declared.contains(QLatin1String("REAL")) ||
                              declared.contains(QLatin1String("FLOA")) ||
                              declared.contains(QLatin1String("DOUB"));
    if (reals > 0 || (integers > 0 && realDeclared))
        return QStringLiteral("double precision");
    if (integers > 0)
        return QStringLiteral("bigint");
    // No values: SQLite's rules for the declared type's affinity.
    if (declared.contains(QLatin1String("INT")))
        return QStringLiteral("bigint");
    if (declared.contains(QLatin1String("CHAR")) || declared.contains(QLatin1String("CLOB")) ||
        declared.contains(QLatin1String("TEXT")) || declared.isEmpty())
        return QStringLiteral("text");
    if (declared.contains(QLatin1String("BLOB")))
        return QStringLiteral("bytea");
    return QStringLiteral("double precision");
}

namespace {

// Whether a school file holds the tables the register reads and a st_gheyab it can
// write; the message names the file and what is missing or wrong.
bool checkSchoolLayout(const QString &path, QString *error)
{
    Store store;
    QString why;
    QStringList missing;
    QVector<stores::DeclaredColumn> absences;
    if (store.open(path, Store::Mode::ReadOnly, &why)) {
        for (const char *table : {"st_sofoof", "st_fosool", "st_student", "week_code"}) {
            QVector<stores::DeclaredColumn> columns;
            if (!stores::columnsOf(store, QLatin1String(table), &columns, &why))
                break;
            if (columns.isEmpty())
                missing.append(QLatin1String(table));
        }
        if (why.isEmpty() &&
            stores::columnsOf(store, QStringLiteral("st_gheyab"), &absences, &why) &&
            !absences.isEmpty())
            why = safekeeping::layoutProblem(absences);
        else if (why.isEmpty())
            missing.append(QStringLiteral("st_gheyab"));
    }
    if (!missing.isEmpty())
        why = missing.size() == 1 ? QStringLiteral("الجدول %1 غير موجود فيه").arg(missing.first())
                                  : QStringLiteral("الجداول %1 غير موجودة فيه")
                                        .arg(missing.join(QStringLiteral("، ")));
    if (why.isEmpty())
        return true;
    *error =
        QStringLiteral("لا يُنقل الملف %1 إلى الخادم: %2").arg(QDir::toNativeSeparators(path), why);
    return false;
}

} // namespace

bool moveToServer(const QString &dataDir, const QString &conninfo, MoveResult *result,
                  QString *error)
{
    *result = MoveResult();
    if (!checkConnInfo(conninfo, error))
        return false;
    const QString settingsPath = stores::settingsPath(dataDir);
    if (!stores::regularFileExists(settingsPath)) {
        *error = QStringLiteral("هذا الملف غير موجود ") + QDir::toNativeSeparators(settingsPath);
        return false;
    }
    QVector<School> schools;
    {
        Store settings;
        if (!settings.open(settingsPath, Store::Mode::ReadOnly, error) ||
            !readSchools(settings, &schools, error)) {
            error->prepend(QStringLiteral("REP3.mdb: "));
            return false;
        }
    }
    QVector<Source> sources = {{settingsPath, stores::settingsSchema()}};
    if (schools.isEmpty())
        sources.append({stores::singleSchoolPath(dataDir), stores::singleSchoolSchema()});
    for (const School &school : std::as_const(schools)) {
        const QString schema = stores::schoolSchema(school.code);
        if (!stores::isSafeSchoolCode(school.code) || !isSafeIdentifier(schema)) {
            *error = QStringLiteral("رمز المدرسة «%1» (%2) لا يصلح اسماً على الخادم: يُقبل من "
                                    "الحروف والأرقام و_ فقط")
                         .arg(school.code, school.name);
            return false;
        }
        sources.append({stores::schoolPath(dataDir, school.code), schema});
    }
    for (const Source &s : std::as_const(sources)) {
        if (!stores::regularFileExists(s.path)) {
            *error = QStringLiteral("هذا الملف غير موجود ") + QDir::toNativeSeparators(s.path);
            return false;
        }
    }
    // A school the register could not open on the server is not moved there.
    for (int i = 1; i < sources.size(); ++i) {
        if (!checkSchoolLayout(sources.at(i).path, error))
            return false;
    }

    Store server;
    if (!server.openServer(conninfo, QString(), Store::Mode::ReadWrite, error))
        return false;
    QSqlQuery q(server.db());
    QStringList present;
    for (const Source &s : std::as_const(sources)) {
        if (!q.prepare(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = ?")))
            return failed(q, error);
        q.addBindValue(s.schema);
        if (!q.exec() || !q.next()) {
            *error = queryErrorText(q);
            return false;
        }
        if (q.value(0).toInt() > 0)
            present.append(s.schema);
    }
    if (!present.isEmpty()) {
        *error = QStringLiteral("الخادم يحمل من قبل: %1. لم يُنقل شيء.")
                     .arg(present.join(QStringLiteral("، ")));
        return false;
    }
    q.finish();
    if (!server.beginWrite(error))
        return false;
    MoveResult moved;
    for (const Source &s : std::as_const(sources)) {
        if (!copyStore(s, server.db(), &moved, error)) {
            q.finish();
            server.rollback();
            return false;
        }
    }
    QString database;
    if (!run(q, QStringLiteral("SELECT current_database()"), error) || !q.next()) {
        server.rollback();
        return false;
    }
    database = q.value(0).toString();
    q.finish();
    if (!server.commit(error))
        return false;

    const QSqlDriver *driver = server.db().driver();
    const auto id = [&](const QString &name) {
        return driver->escapeIdentifier(name, QSqlDriver::TableName);
    };
    const QString role = deskRole();
    moved.grants.append(QStringLiteral("CREATE ROLE %1 NOLOGIN;").arg(role));
    moved.grants.append(
        QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2;").arg(id(database), role));
    for (const Source &s : std::as_const(sources)) {
        moved.grants.append(
            QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2;").arg(id(s.schema), role));
        moved.grants.append(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2;")
                                .arg(id(s.schema), role));
        for (const MovedTable &t : std::as_const(moved.tables)) {
            if (t.schema != s.schema)
                continue;
            if (t.table == QLatin1String("st_gheyab") || t.table == stores::schoolHeadingTable())
                moved.grants.append(QStringLiteral("GRANT INSERT, UPDATE, DELETE ON %1.%2 TO %3;")
                                        .arg(id(s.schema), id(t.table), role));
            // A desk records the letters it prints; the steps are the school's to set
            // (the owner, or a role the school grants it to).
            if (t.table == stores::lettersTable() || t.table == stores::lettersAgainTable())
                moved.grants.append(QStringLiteral("GRANT INSERT ON %1.%2 TO %3;")
                                        .arg(id(s.schema), id(t.table), role));
        }
    }
    *result = moved;
    return true;
}

} // namespace core::installation
