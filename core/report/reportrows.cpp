/*
 * Turns stored absence records into the six texts of a report row, and counts such rows by their
 * excuse. cellsOf() treats every field as possibly Null and leaves a cell empty when its code is
 * unknown. totalsOf() works on the finished texts, so its words must match those cellsOf() writes.
 */
#include "core/report/reportrows.h"

#include "core/details/detailcodes.h"
#include "core/stores/numbers.h"

namespace core::report {

namespace {

QString text(const QVariant &value)
{
    QString t;
    stores::readAsText(value, &t); // a Null leaves the text empty
    return t;
}

// A stored code as a whole number; -1 when it is Null or not a whole number.
int code(const QVariant &value)
{
    int c = -1;
    // The comparison with the double keeps a fraction out: 2.5 equals no int, so it gives -1
    // instead of a neighbouring code.
    if (!value.isNull() && stores::toWholeNumber(value, &c) && value.toDouble() == c)
        return c;
    return -1;
}

} // namespace

Cells cellsOf(const stores::ReportRecord &r)
{
    // The empty first item makes a code its own index, 1 to 6.
    static const QStringList dayNames = {QString(),
                                         QStringLiteral("السبت"),
                                         QStringLiteral("الأحد"),
                                         QStringLiteral("الأثنين"),
                                         QStringLiteral("الثلاثاء"),
                                         QStringLiteral("الأربعاء"),
                                         QStringLiteral("الخميس")};
    static const QStringList reasons = details::reasonItems();
    Cells cells;
    // The slashes are written even when a part is Null, so a record with no date at all gives
    // "//".
    cells[Date] = text(r.year) + QLatin1Char('/') + text(r.month) + QLatin1Char('/') + text(r.day);
    const int day = code(r.dayName);
    if (day >= 1 && day < dayNames.size())
        cells[Day] = dayNames.at(day);
    cells[Week] = text(r.weekNo);
    cells[Term] = text(r.term);
    const int othr = code(r.othr);
    // Only 1 and 2 fill the excuse and reason cells. With 1 the reason is the free remark, with 2
    // it is looked up by code.
    if (othr == 1) {
        cells[Excuse] = QStringLiteral("نعم");
        cells[Reason] = text(r.remark);
    } else if (othr == 2) {
        cells[Excuse] = QStringLiteral("لا");
        const int reason = code(r.absentDissent);
        // Item 0 of the list is not used as a reason, and the list must hold at least six items
        // for code 5.
        if (reason >= 1 && reason <= 5)
            cells[Reason] = reasons.at(reason);
    }
    return cells;
}

Totals totalsOf(const QVector<Cells> &rows)
{
    Totals t;
    // A row with neither excuse word counts here alone, so the other two totals may add up to less
    // than all.
    t.all = rows.size();
    for (const Cells &c : rows) {
        if (c[Excuse] == QStringLiteral("نعم"))
            ++t.withExcuse;
        else if (c[Excuse] == QStringLiteral("لا"))
            ++t.withoutExcuse;
    }
    return t;
}

} // namespace core::report
