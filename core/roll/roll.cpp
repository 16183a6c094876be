#include "core/roll/roll.h"

#include "core/stores/numbers.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>

namespace core::roll {

namespace {

const QCollator &arabicCollator()
{
    static const QCollator collator(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    return collator;
}

void split(Roll *roll, const QSet<int> &absentPositions)
{
    roll->present.clear();
    roll->absent.clear();
    for (int p = 0; p < roll->roster.size(); ++p)
        (absentPositions.contains(p) ? roll->absent : roll->present).append(p);
    sortByName(roll->roster, &roll->present);
    sortByName(roll->roster, &roll->absent);
}

} // namespace

bool nameLess(const QString &a, const QString &b)
{
    const int c = arabicCollator().compare(a, b);
    return c != 0 ? c < 0 : a < b;
}

// The sort key of a name. A school's names come back roll after roll, so their keys
// are kept (the GUI thread is the only caller); the store is emptied when it grows
// past any school's size.
QCollatorSortKey sortKeyOf(const QString &name)
{
    static QHash<QString, QCollatorSortKey> keys;
    const auto found = keys.constFind(name);
    if (found != keys.cend())
        return *found;
    if (keys.size() > 100000)
        keys.clear();
    return *keys.insert(name, arabicCollator().sortKey(name));
}

void sortByName(const QVector<stores::Student> &roster, QVector<int> *positions)
{
    // Sort keys once per name instead of collating every comparison.
    QVector<QCollatorSortKey> keys;
    keys.reserve(positions->size());
    QVector<int> order(positions->size());
    for (int i = 0; i < positions->size(); ++i) {
        keys.append(sortKeyOf(roster.at(positions->at(i)).fullName));
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const int c = keys.at(x).compare(keys.at(y));
        if (c != 0)
            return c < 0;
        return roster.at(positions->at(x)).fullName < roster.at(positions->at(y)).fullName;
    });
    QVector<int> sorted;
    sorted.reserve(order.size());
    for (int i : order)
        sorted.append(positions->at(i));
    *positions = sorted;
}

bool buildRoll(SchoolStore &store, const stores::RollScope &scope, const stores::DayKey &date,
               Roll *roll, QString *error)
{
    Roll result;
    QSet<int> absent;
    QHash<QString, stores::Notice> notices;
    QHash<QString, stores::Enrolment> enrolments;
    if (!store.readRoster(scope, &result.roster, error) ||
        !store.readEnrolments(&enrolments, error))
        return false;
    // Only the students enrolled on the date: one who joined later or left on or before
    // it is not in its roll. A roll of no date (the student list a report is chosen
    // from, which covers every day) keeps them all.
    if (!enrolments.isEmpty() && date.year > 0) {
        QVector<stores::Student> enrolled;
        enrolled.reserve(result.roster.size());
        for (const stores::Student &s : std::as_const(result.roster)) {
            const auto e = enrolments.constFind(s.number);
            if (e == enrolments.constEnd() || e->enrolledOn(date))
                enrolled.append(s);
        }
        result.roster = std::move(enrolled);
    }
    if (!store.absentPositions(result.roster, date, &absent, error) ||
        !store.noticesOn(date, &notices, error))
        return false;
    if (!notices.isEmpty()) {
        for (int p = 0; p < result.roster.size(); ++p) {
            const auto notice = notices.constFind(result.roster.at(p).number);
            if (notice != notices.constEnd())
                result.notices.insert(p, *notice);
        }
    }
    split(&result, absent);
    *roll = std::move(result);
    return true;
}

QString rateText(int absent, int total)
{
    if (total <= 0)
        return QStringLiteral("100  %");
    const double rate = stores::roundHalfEven(double(absent) / double(total) * 100.0, 3);
    return stores::numberToText(rate) + QStringLiteral("  %");
}

Statistics statistics(int present, int absent)
{
    const int total = present + absent;
    return {QString::number(present), QString::number(absent), QString::number(total),
            rateText(absent, total)};
}

} // namespace core::roll
