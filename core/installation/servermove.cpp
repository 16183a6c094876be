#include "core/installation/servermove.h"

#include "core/safekeeping/health.h"
#include "core/server/serverstore.h"
#include "core/stores/datadir.h"
#include "core/stores/numbers.h"
#include "core/stores/registerlog.h"
#include "core/stores/schoolidentity.h"
#include "core/stores/schoolstore.h"
#include "core/stores/settingsstore.h"
#include "core/stores/store.h"
#include "core/stores/storecheck.h"
#include "core/stores/tablecopy.h"

#include <QCryptographicHash>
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

// A text as an SQL literal.
QString literal(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A name as an SQL identifier, whatever its characters.
QString identifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A body quoted with dollars whose tag the body does not hold.
QString dollarQuoted(const QString &body)
{
    QString tag = QStringLiteral("$body$");
    for (int n = 1; body.contains(tag); ++n)
        tag = QStringLiteral("$body%1$").arg(n);
    return tag + body + tag;
}

// The log of changes written by the server itself: every row added to, changed in or
// removed from st_gheyab, by the register or by any other program, adds its log row in
// the same transaction. The function runs with the rights of the school's owner (who
// moves the school), so desks need no right on register_log and cannot forge or skip a
// log row. The login (session_user), the address it came from and the time are the
// server's own, the time in the server's zone of the move whatever zone the session
// set; the desk's name the register sends is kept beside them (sent_desk), never in
// their place. A row added is a recording: only register_undo_withdrawal makes it an
// undo, so no setting of a desk's own can pass a row off as one. ids come from a
// sequence, so no desk waits for another's log row. A row updated without a change
// (the same serial written again) adds nothing.
QString logTriggerSql(const QString &schema, const QString &timeZone)
{
    const QString body =
        QStringLiteral(
            " DECLARE changed json; act text; BEGIN"
            " IF TG_OP = 'INSERT' THEN changed := row_to_json(NEW); act := %1;"
            " ELSIF TG_OP = 'UPDATE' THEN changed := row_to_json(NEW); act := %2;"
            " ELSE changed := row_to_json(OLD); act := %3; END IF;"
            " INSERT INTO register_log (id, at, desk, action, numberh, content, undoes, client,"
            " sent_desk) VALUES (nextval('register_log_id_seq'),"
            " to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'), session_user, act,"
            " changed->>'numberh', changed::text, NULL, inet_client_addr()::text,"
            " nullif(current_setting('register.desk', true), ''));"
            " RETURN NULL; END ")
            .arg(literal(stores::recordAction()), literal(stores::updateAction()),
                 literal(stores::withdrawAction()));
    return QStringLiteral(
               "ALTER TABLE %1.register_log ADD COLUMN client text, ADD COLUMN sent_desk text;"
               " CREATE SEQUENCE %1.register_log_id_seq;"
               " SELECT setval('%1.register_log_id_seq', coalesce(max(id), 0) + 1, false)"
               " FROM %1.register_log;"
               " CREATE FUNCTION %1.register_log_row() RETURNS trigger LANGUAGE plpgsql"
               " SECURITY DEFINER SET search_path = %1, pg_temp SET TimeZone = %2 AS %3;"
               " REVOKE ALL ON FUNCTION %1.register_log_row() FROM PUBLIC;"
               " CREATE TRIGGER register_log_rows AFTER INSERT OR DELETE ON %1.st_gheyab"
               " FOR EACH ROW EXECUTE FUNCTION %1.register_log_row();"
               " CREATE TRIGGER register_log_updates AFTER UPDATE ON %1.st_gheyab"
               " FOR EACH ROW WHEN (OLD.* IS DISTINCT FROM NEW.*)"
               " EXECUTE FUNCTION %1.register_log_row()")
        .arg(schema, literal(timeZone), dollarQuoted(body));
}

// The one way a desk puts back a withdrawn row: run with the owner's rights, it checks
// that the log row undone is a withdrawal not undone yet (under the student's lock, the
// key the register takes), puts the row back with the student's next serial and makes
// the log row the trigger wrote for it an undo of that withdrawal. A desk may not write
// register_log, so an undo it claims in any other way is logged as a plain recording.
// Gives the new serial.
QString undoFunctionSql(const QString &schema, const QString &schemaName)
{
    const QString body =
        QStringLiteral(
            " DECLARE logged register_log%ROWTYPE; serial double precision; BEGIN"
            " SELECT * INTO logged FROM register_log WHERE id = undone;"
            " IF NOT FOUND OR logged.action IS DISTINCT FROM %1 THEN"
            " RAISE EXCEPTION 'register_log %: no withdrawal', undone; END IF;"
            " PERFORM pg_advisory_xact_lock(hashtext(%2), hashtext(logged.numberh));"
            " IF EXISTS (SELECT 1 FROM register_log WHERE undoes = undone AND action = %3) THEN"
            " RAISE EXCEPTION 'register_log %: undone already', undone; END IF;"
            " SELECT count(*) + 1 INTO serial FROM st_gheyab WHERE numberh = logged.numberh;"
            " INSERT INTO st_gheyab SELECT * FROM json_populate_record(NULL::st_gheyab,"
            " (logged.content::jsonb || jsonb_build_object('mosalsal', serial))::json);"
            " UPDATE register_log SET action = %3, undoes = undone"
            " WHERE id = currval('register_log_id_seq');"
            " RETURN serial; END ")
            .arg(literal(stores::withdrawAction()), literal(schemaName),
                 literal(stores::undoWithdrawalAction()));
    return QStringLiteral("CREATE FUNCTION %1.register_undo_withdrawal(undone bigint)"
                          " RETURNS double precision LANGUAGE plpgsql SECURITY DEFINER"
                          " SET search_path = %1, pg_temp AS %2;"
                          " REVOKE ALL ON FUNCTION %1.register_undo_withdrawal(bigint) FROM PUBLIC")
        .arg(schema, dollarQuoted(body));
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
bool copyStore(const Source &source, const QSqlDatabase &db, const QString &timeZone,
               MoveResult *result, QString *error)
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
                       table.compare(stores::calendarTable(), Qt::CaseInsensitive) == 0 ||
                       table.compare(stores::closedPeriodsTable(), Qt::CaseInsensitive) == 0 ||
                       table.compare(stores::noticesTable(), Qt::CaseInsensitive) == 0 ||
                       table.compare(stores::rollsTable(), Qt::CaseInsensitive) == 0 ||
                       table.compare(stores::enrolmentTable(), Qt::CaseInsensitive) == 0))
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
        if (!run(server, logTriggerSql(schema, timeZone), error) ||
            !run(server, undoFunctionSql(schema, source.schema), error))
            return false;
        result->tables.append(log);
        // The spans closed, as the file keeps them (when and by whom included), then the
        // server's rule that keeps them closed; desks read the table and never write it.
        QVector<stores::ClosedPeriod> closed;
        if (!run(server, stores::closedPeriodsTableSql(schema + QLatin1Char('.')), error) ||
            !stores::readClosedPeriods(store, &closed, error) ||
            !stores::insertClosedPeriods(db, schema + QLatin1Char('.'), closed, error) ||
            !run(server, closedPeriodsRuleSql(schema, true), error))
            return false;
        result->tables.append({source.schema, stores::closedPeriodsTable(), int(closed.size())});
        // The notices of absences known ahead, with their ids; desks add and withdraw them,
        // stamped and logged by the server's rule.
        QVector<stores::Notice> notices;
        if (!run(server, stores::noticesTableSql(schema + QLatin1Char('.'), true), error) ||
            !stores::readNotices(store, QString(), &notices, error) ||
            !stores::insertNotices(db, schema + QLatin1Char('.'), notices, error) ||
            !run(server, noticesRuleSql(schema, true), error))
            return false;
        result->tables.append({source.schema, stores::noticesTable(), int(notices.size())});
        // The rolls taken, as the file keeps them (who, where and when included), then the
        // server's rule that stamps the new ones; desks add them and change none.
        QVector<stores::RollTaken> rolls;
        if (!run(server, stores::rollsTableSql(schema + QLatin1Char('.')), error) ||
            !stores::readRollsTaken(store, nullptr, &rolls, error) ||
            !stores::insertRollsTaken(db, schema + QLatin1Char('.'), rolls, error) ||
            !run(server, rollsRuleSql(schema), error))
            return false;
        result->tables.append({source.schema, stores::rollsTable(), int(rolls.size())});
        // The students' joined and left dates: desks read them, the owner sets them.
        QHash<QString, stores::Enrolment> enrolments;
        if (!run(server, stores::enrolmentTableSql(schema + QLatin1Char('.')), error) ||
            !stores::readEnrolments(store, &enrolments, error) ||
            !stores::insertEnrolments(db, schema + QLatin1Char('.'), enrolments.values(), error))
            return false;
        result->tables.append({source.schema, stores::enrolmentTable(), int(enrolments.size())});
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
    // The index of the rows without a real date, which the follow-up reads beside the
    // calendar's year, and its statistics (gathered by the ANALYZE below).
    if (school) {
        if (!server.exec(QStringLiteral("SELECT current_setting('server_version_num')::int")) ||
            !server.next())
            return failed(server, error);
        const bool expressionStatistics = server.value(0).toInt() >= 140000;
        server.finish();
        if (expressionStatistics) {
            for (const QString &sql : undatedIndexSql(schema)) {
                if (!run(server, sql, error))
                    return false;
            }
        }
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
    // The log's times are in the zone the server gives the owner's session now.
    if (!run(q, QStringLiteral("SHOW TimeZone"), error))
        return false;
    if (!q.next())
        return failed(q, error);
    const QString timeZone = q.value(0).toString();
    q.finish();
    if (!server.beginWrite(error))
        return false;
    MoveResult moved;
    for (const Source &s : std::as_const(sources)) {
        if (!copyStore(s, server.db(), timeZone, &moved, error)) {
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

    moved.plan.database = database;
    moved.plan.singleSchool = schools.isEmpty();
    for (int i = 1; i < sources.size(); ++i) {
        DeskSchool desk;
        desk.schema = sources.at(i).schema;
        desk.name = schools.isEmpty() ? QString() : schools.at(i - 1).name;
        desk.role = deskRole(database, desk.schema);
        for (const MovedTable &t : std::as_const(moved.tables)) {
            if (t.schema == desk.schema)
                desk.tables.append(t.table);
        }
        moved.plan.schools.append(desk);
    }
    moved.grants = grantStatements(moved.plan);
    *result = moved;
    return true;
}

QString deskRole(const QString &database, const QString &schema)
{
    const QString whole =
        sharedDeskRole() + QLatin1Char('.') + database + QLatin1Char('.') + schema;
    constexpr int kLongest = 63; // the server's limit for a name, in bytes
    if (whole.toUtf8().size() <= kLongest)
        return whole;
    const QString mark =
        QLatin1Char('~') +
        QString::fromLatin1(
            QCryptographicHash::hash(whole.toUtf8(), QCryptographicHash::Sha1).toHex().left(10));
    // Whole characters only: a surrogate pair is one.
    QString kept;
    for (qsizetype i = 0; i < whole.size();) {
        const qsizetype length = whole.at(i).isHighSurrogate() && i + 1 < whole.size() ? 2 : 1;
        const QString next = kept + whole.mid(i, length);
        if (next.toUtf8().size() > kLongest - mark.size())
            break;
        kept = next;
        i += length;
    }
    return kept + mark;
}

QString sharedDeskRole()
{
    return QStringLiteral("daily_absence_desk");
}

QStringList grantStatements(const GrantPlan &plan)
{
    QStringList out;
    const QString settings = identifier(stores::settingsSchema());
    QStringList schemas = {settings};
    for (const DeskSchool &school : plan.schools)
        schemas.append(identifier(school.schema));

    // The roles, made where missing: roles belong to the whole server, and a role made
    // by an earlier run (or another database's) is kept as it is.
    QString roles = QStringLiteral(" BEGIN");
    for (const DeskSchool &school : plan.schools)
        roles += QStringLiteral(" IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %1) THEN"
                                " CREATE ROLE %2 NOLOGIN; END IF;")
                     .arg(literal(school.role), identifier(school.role));
    roles += QStringLiteral(" END ");
    out.append(QStringLiteral("DO ") + dollarQuoted(roles) + QLatin1Char(';'));

    // No role but the owner's reaches the register's schemas, save through the rights
    // granted below (functions are open to every role unless taken away).
    for (const QString &schema : std::as_const(schemas)) {
        out.append(QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM PUBLIC;").arg(schema));
        for (const char *kind : {"TABLES", "SEQUENCES", "FUNCTIONS"})
            out.append(QStringLiteral("REVOKE ALL ON ALL %1 IN SCHEMA %2 FROM PUBLIC;")
                           .arg(QLatin1String(kind), schema));
    }
    // The role every school's desks once shared reaches no school by itself any more.
    QString shared = QStringLiteral(" BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %1)"
                                    " THEN")
                         .arg(literal(sharedDeskRole()));
    for (const QString &schema : std::as_const(schemas)) {
        shared += QStringLiteral(" REVOKE ALL ON SCHEMA %1 FROM %2;").arg(schema, sharedDeskRole());
        for (const char *kind : {"TABLES", "SEQUENCES", "FUNCTIONS"})
            shared += QStringLiteral(" REVOKE ALL ON ALL %1 IN SCHEMA %2 FROM %3;")
                          .arg(QLatin1String(kind), schema, sharedDeskRole());
    }
    if (plan.singleSchool && plan.schools.size() == 1)
        shared += QStringLiteral(" GRANT %1 TO %2;")
                      .arg(identifier(plan.schools.first().role), sharedDeskRole());
    shared += QStringLiteral(" END IF; END ");
    out.append(QStringLiteral("DO ") + dollarQuoted(shared) + QLatin1Char(';'));

    for (const DeskSchool &school : plan.schools) {
        const QString role = identifier(school.role);
        const QString schema = identifier(school.schema);
        // What an earlier run granted is taken back first, so the rights are exactly these.
        out.append(
            QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM %2;").arg(schema, role));
        out.append(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2;")
                       .arg(identifier(plan.database), role));
        // The list of schools, read by every desk.
        out.append(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2;").arg(settings, role));
        out.append(
            QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2;").arg(settings, role));
        out.append(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2;").arg(schema, role));
        out.append(
            QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2;").arg(schema, role));
        const auto has = [&](const QString &table) {
            return school.tables.contains(table, Qt::CaseInsensitive);
        };
        // Absences are added and removed; in place only the serial changes (the renumbering
        // after a withdrawal), never a date or a student.
        if (has(QStringLiteral("st_gheyab"))) {
            out.append(
                QStringLiteral("GRANT INSERT, DELETE ON %1.st_gheyab TO %2;").arg(schema, role));
            out.append(
                QStringLiteral("GRANT UPDATE (mosalsal) ON %1.st_gheyab TO %2;").arg(schema, role));
        }
        // A desk enters and withdraws notices of absences known ahead.
        if (has(stores::noticesTable()))
            out.append(QStringLiteral("GRANT INSERT, DELETE ON %1.%2 TO %3;")
                           .arg(schema, identifier(stores::noticesTable()), role));
        // A desk marks the rolls it takes.
        if (has(stores::rollsTable()))
            out.append(QStringLiteral("GRANT INSERT ON %1.%2 TO %3;")
                           .arg(schema, identifier(stores::rollsTable()), role));
        if (has(stores::schoolHeadingTable()))
            out.append(QStringLiteral("GRANT INSERT, UPDATE, DELETE ON %1.%2 TO %3;")
                           .arg(schema, identifier(stores::schoolHeadingTable()), role));
        // A desk records the letters it prints; the steps are the school's to set (the
        // owner, or a role the school grants it to).
        for (const QString &letters : {stores::lettersTable(), stores::lettersAgainTable()}) {
            if (has(letters))
                out.append(QStringLiteral("GRANT INSERT ON %1.%2 TO %3;")
                               .arg(schema, identifier(letters), role));
        }
        if (school.undoFunction)
            out.append(QStringLiteral(
                           "GRANT EXECUTE ON FUNCTION %1.register_undo_withdrawal(bigint) TO %2;")
                           .arg(schema, role));
    }

    // Every session of the database is bounded as the register's own are, whatever
    // program opened it (psql, a report tool): set where the script's runner owns the
    // database, told as a warning where not.
    const QString settingsOfDatabase =
        QStringLiteral(" BEGIN IF pg_has_role(current_user, (SELECT datdba FROM pg_database"
                       " WHERE datname = current_database()), 'MEMBER') THEN"
                       " ALTER DATABASE %1 SET lock_timeout = '%2ms';"
                       " ALTER DATABASE %1 SET statement_timeout = '%3ms';"
                       " ALTER DATABASE %1 SET idle_in_transaction_session_timeout = '%4ms';"
                       " ELSE RAISE WARNING '%5'; END IF; END ")
            .arg(identifier(plan.database))
            .arg(kBusyTimeoutMs)
            .arg(kServerStatementTimeoutMs)
            .arg(kServerIdleTimeoutMs)
            .arg(QStringLiteral("only the owner of the database sets its lock_timeout,"
                                " statement_timeout and idle_in_transaction_session_timeout"));
    out.append(QStringLiteral("DO ") + dollarQuoted(settingsOfDatabase) + QLatin1Char(';'));
    return out;
}

QString grantsScript(const GrantPlan &plan)
{
    QStringList lines = {
        QStringLiteral("-- The desks' rights on the database %1, one group role for each school.")
            .arg(plan.database),
        QStringLiteral("-- Run as printed, in that database, by the owner of its schemas (a role"
                       " with CREATEROLE):"),
        QStringLiteral("--   psql -v ON_ERROR_STOP=1 -f THIS_FILE"),
        QStringLiteral("-- It may be run again at any time. Then make each desk's login a member"
                       " of its school's role:"),
    };
    for (const DeskSchool &school : plan.schools)
        lines.append(
            QStringLiteral("--   %1%2: CREATE ROLE desk_name LOGIN IN ROLE %3;")
                .arg(school.schema,
                     school.name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(school.name),
                     identifier(school.role)));
    lines.append(QStringLiteral("-- A school's role reads the list of schools and its own school"
                                " only; it adds and removes absences,"));
    lines.append(QStringLiteral("-- changes only their serial (mosalsal), puts a withdrawal back"
                                " through register_undo_withdrawal, records"));
    lines.append(QStringLiteral("-- letters and writes the school's heading; the log is the"
                                " server's own."));
    lines.append(QStringLiteral("-- It reads the spans of days closed and cannot change them,"
                                " nor the absences of a closed day; it adds and"));
    lines.append(QStringLiteral("-- withdraws notices of absences known ahead, and marks the"
                                " rolls it takes."));
    for (const DeskSchool &school : plan.schools) {
        if (!school.undoFunction)
            lines.append(QStringLiteral("-- %1 was moved by an earlier version: its log still"
                                        " takes the desk's word for an undo.")
                             .arg(school.schema));
    }
    lines.append(QStringLiteral("BEGIN;"));
    lines.append(grantStatements(plan));
    lines.append(QStringLiteral("COMMIT;"));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool readGrantPlan(const QString &conninfo, GrantPlan *plan, QString *error)
{
    *plan = GrantPlan();
    Store server;
    if (!server.openServer(conninfo, stores::settingsSchema(), Store::Mode::ReadOnly, error))
        return false;
    QVector<School> schools;
    if (!readSchools(server, &schools, error))
        return false;
    QSqlQuery q(server.db());
    q.setForwardOnly(true);
    if (!run(q, QStringLiteral("SELECT current_database()"), error))
        return false;
    if (!q.next())
        return failed(q, error);
    plan->database = q.value(0).toString();
    plan->singleSchool = schools.isEmpty();
    QVector<DeskSchool> desks;
    if (schools.isEmpty())
        desks.append({stores::singleSchoolSchema(), QString(), QString(), true, {}});
    for (const School &school : std::as_const(schools)) {
        const QString schema = stores::schoolSchema(school.code);
        if (!stores::isSafeSchoolCode(school.code) || !isSafeIdentifier(schema)) {
            *error = QStringLiteral("رمز المدرسة «%1» (%2) لا يصلح اسماً على الخادم")
                         .arg(school.code, school.name);
            return false;
        }
        desks.append({schema, school.name, QString(), true, {}});
    }
    for (DeskSchool &desk : desks) {
        desk.role = deskRole(plan->database, desk.schema);
        if (!q.prepare(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = ?")))
            return failed(q, error);
        q.addBindValue(desk.schema);
        if (!q.exec())
            return failed(q, error);
        while (q.next())
            desk.tables.append(q.value(0).toString());
        if (desk.tables.isEmpty()) {
            *error = QStringLiteral("المخطط «%1» غير موجود على الخادم").arg(desk.schema);
            return false;
        }
        if (!q.prepare(QStringLiteral("SELECT to_regprocedure(quote_ident(?) ||"
                                      " '.register_undo_withdrawal(bigint)') IS NOT NULL")))
            return failed(q, error);
        q.addBindValue(desk.schema);
        if (!q.exec() || !q.next())
            return failed(q, error);
        desk.undoFunction = q.value(0).toBool();
    }
    plan->schools = desks;
    return true;
}

} // namespace core::installation
