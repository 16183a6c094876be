/*
 * Finds the withdrawals in a student's log that have not been undone and rebuilds each removed
 * row's report cells from the JSON in its log entry. The cells come from the same cellsOf() as
 * stored records, so both read alike.
 */
#include "core/report/withdrawn.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace core::report {

namespace {

// A column of the logged row, found without regard to case: a server may keep the
// column names in lower case.
QVariant column(const QJsonObject &row, const QString &name)
{
    // A JSON null and a missing column both end as a Null QVariant, which cellsOf() accepts.
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().isNull() ? QVariant() : it.value().toVariant();
    }
    return QVariant();
}

Cells cellsOfLogged(const QString &content)
{
    // Content that is not a JSON object gives an empty object here, so every column is Null and
    // the withdrawal still gets its row.
    const QJsonObject row = QJsonDocument::fromJson(content.toUtf8()).object();
    stores::ReportRecord r;
    r.year = column(row, QStringLiteral("date1_y"));
    r.month = column(row, QStringLiteral("date1_m"));
    r.day = column(row, QStringLiteral("date1_d"));
    r.dayName = column(row, QStringLiteral("DayName"));
    r.weekNo = column(row, QStringLiteral("week_no"));
    r.term = column(row, QStringLiteral("term"));
    r.othr = column(row, QStringLiteral("othr"));
    r.remark = column(row, QStringLiteral("remark"));
    r.absentDissent = column(row, QStringLiteral("absent_dissent"));
    return cellsOf(r);
}

} // namespace

QVector<Withdrawn> withdrawnOf(const QVector<stores::Entry> &log)
{
    // The undone ids are gathered in a pass of their own, because an undo stands later in the log
    // than the withdrawal it names. With 5 and 6 withdrawals and 7 undoing 5, only 6 is returned.
    QSet<qint64> undone;
    for (const stores::Entry &e : log) {
        if (e.action == stores::undoWithdrawalAction())
            undone.insert(e.undoes);
    }
    QVector<Withdrawn> rows;
    for (const stores::Entry &e : log) {
        if (e.action != stores::withdrawAction() || undone.contains(e.id))
            continue;
        // Rows keep the order of the log, so the log must be given oldest first for the result to
        // be so.
        rows.append({e.id, e.at, e.desk, cellsOfLogged(e.content)});
    }
    return rows;
}

} // namespace core::report
