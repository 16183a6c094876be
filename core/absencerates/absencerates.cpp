#include "core/absencerates/absencerates.h"

#include "core/stores/numbers.h"
#include "core/details/schooldays.h"
#include "core/stores/schoolstore.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace core::absencerates {

namespace {

// A stored whole number (a date field, a term): false for a Null, a text that is no
// number, or a number with a fraction.
bool wholeValue(const QVariant &value, int *out)
{
    if (!value.isValid() || value.isNull())
        return false;
    bool ok = false;
    const double d = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                          : value.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e6)
        return false;
    *out = int(d);
    return true;
}

// A real date of the Hijri calendar as its day count; false for a day or month beyond
// its range (no carrying here: 30/1 of a 29-day month is no date).
bool realDay(const QVariant &y, const QVariant &m, const QVariant &d, long *dayCount)
{
    int year = 0, month = 0, day = 0;
    if (!wholeValue(y, &year) || !wholeValue(m, &month) || !wholeValue(d, &day))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 30)
        return false;
    if (!details::dayCountFromParts(year, month, day, dayCount))
        return false;
    const details::Date back = details::dateOf(*dayCount);
    return back.year == year && back.month == month && back.day == day;
}

qint64 dateKey(int year, int month, int day)
{
    return qint64(year) * 10000 + month * 100 + day;
}

// The text of a grade or class number as the other tables write it: "1" for "01" or 1.0.
QString numberKey(const QString &text)
{
    return stores::numberToText(stores::leadingNumber(text));
}

// absent / (students x days - the student-days some were not enrolled), in percent.
double percent(qint64 absent, qint64 students, int days, qint64 unenrolled = 0)
{
    const double studentDays = double(students) * days - double(unenrolled);
    return studentDays > 0 ? 100.0 * double(absent) / studentDays : 0;
}

struct CalendarWeek
{
    int id = 0;
    int term = 0;
    long first = 0, last = 0;
};

bool readCalendar(SchoolStore &store, QVector<CalendarWeek> *weeks, QString *error)
{
    QVector<stores::WeekRow> rows;
    QString words;
    if (!store.readWeeks(&rows, &words)) {
        *error = QStringLiteral("تعذر قراءة أسابيع الدراسة (week_code)\n") + words;
        return false;
    }
    for (const stores::WeekRow &row : rows) {
        CalendarWeek week;
        wholeValue(row.id, &week.id);
        QString termText;
        if (stores::readAsText(row.termId, &termText))
            week.term = int(stores::leadingNumber(termText));
        if (!realDay(row.startY, row.startM, row.startD, &week.first) ||
            !realDay(row.endY, row.endM, row.endD, &week.last) || week.last < week.first) {
            *error = QStringLiteral("الأسبوع %1 في جدول الأسابيع (week_code) ليس له أول يوم "
                                    "وآخر يوم صحيحان، فلا تُعرف أيام الدراسة")
                         .arg(stores::numberToText(row.id.toDouble()));
            return false;
        }
        weeks->append(week);
    }
    std::stable_sort(
        weeks->begin(), weeks->end(),
        [](const CalendarWeek &a, const CalendarWeek &b) { return a.first < b.first; });
    return true;
}

} // namespace

double Picture::rate() const
{
    return percent(absentDays, students, schoolDays, unenrolledDays);
}

QString uncountedNote(const Picture &picture)
{
    if (picture.uncountedDays == 0)
        return QString();
    const stores::ArabicNoun days = {QStringLiteral("يوم واحد"), QStringLiteral("يومان"),
                                     QStringLiteral("أيام"), QStringLiteral("يوماً"),
                                     QStringLiteral("يوم")};
    return QStringLiteral("لم يُحسب في النسب غياب %1 من أيام الطلاب لأنه في غير أيام الدراسة "
                          "(الجمعة والسبت، إجازة، تاريخ غير صحيح، أو بعد اليوم).")
        .arg(stores::counted(picture.uncountedDays, days));
}

QString termText(int term)
{
    switch (term) {
    case 1:
        return QStringLiteral("الفصل الدراسي الأول");
    case 2:
        return QStringLiteral("الفصل الدراسي الثاني");
    default:
        return QStringLiteral("الفصلان الدراسيان");
    }
}

QString weekLabel(const WeekRate &week, bool bothTerms)
{
    if (week.holiday)
        return QString();
    if (!bothTerms)
        return QString::number(week.id);
    return QStringLiteral("ف%1 أ%2").arg(week.term).arg(week.id);
}

bool compute(SchoolStore &store, int term, long today, Picture *picture, QString *error)
{
    *picture = Picture();
    picture->term = term;
    picture->today = details::dateOf(today);

    QVector<CalendarWeek> calendar;
    if (!readCalendar(store, &calendar, error))
        return false;
    // Which days of the weeks are school days: the terms and holidays as entered when the
    // school keeps them (a holiday of a day, a term that ends on a Monday), else the weeks.
    details::SchoolDays schoolDays;
    QString words;
    if (!details::readSchoolDays(store, &schoolDays, &words)) {
        *error = QStringLiteral("تعذر قراءة التقويم الدراسي\n") + words;
        return false;
    }

    // Every school day of the calendar up to today, by its date, with the place of its
    // week among the chosen weeks (-1 for a week of the other term). A day that two
    // weeks hold belongs to the first.
    QVector<const CalendarWeek *> chosen;
    QVector<WeekRate> chosenRates;
    QHash<qint64, int> schoolDay;
    QVector<QPair<details::Date, int>> counted; // the chosen weeks' school days, with place
    for (const CalendarWeek &week : calendar) {
        int place = -1;
        if (term == 0 || week.term == term) {
            WeekRate rate;
            rate.id = week.id;
            rate.term = week.term;
            rate.start = details::dateOf(week.first);
            chosen.append(&week);
            chosenRates.append(rate);
            place = chosenRates.size() - 1;
        }
        for (long d = week.first; d <= week.last && d <= today; ++d) {
            if (!schoolDays.answer(d).schoolDay()) // a weekend, a holiday, no term
                continue;
            const details::Date date = details::dateOf(d);
            const qint64 key = dateKey(date.year, date.month, date.day);
            if (schoolDay.contains(key))
                continue;
            schoolDay.insert(key, place);
            if (place >= 0) {
                counted.append({date, place});
                ++chosenRates[place].schoolDays;
                ++picture->schoolDays;
            }
        }
    }
    if (chosen.isEmpty()) {
        *error = term == 0 ? QStringLiteral("جدول الأسابيع (week_code) ليس فيه أسابيع")
                           : QStringLiteral("ليس في جدول الأسابيع (week_code) أسابيع لـ%1")
                                 .arg(termText(term));
        return false;
    }

    QVector<stores::ClassSize> sizes;
    QVector<stores::ClassDayCount> days;
    QVector<stores::CodedName> grades;
    QVector<stores::ClassRow> classRows;
    // The rows of the calendar's span, from its first day to its last: the school days
    // and the days between them that a row may wrongly be on.
    const details::Date spanFirst = details::dateOf(calendar.first().first);
    long lastDay = 0;
    for (const CalendarWeek &week : calendar)
        lastDay = std::max(lastDay, week.last);
    const details::Date spanLast = details::dateOf(lastDay);
    const auto key = [](const details::Date &d) {
        return stores::DayKey{double(d.day), double(d.month), double(d.year)};
    };
    if (!store.readClassAbsences(key(spanFirst), key(spanLast), &sizes, &days, &words) ||
        !store.readGrades(&grades, &words) || !store.readAllClasses(&classRows, &words)) {
        *error = QStringLiteral("تعذر قراءة الطلاب وغيابهم\n") + words;
        return false;
    }

    // The classes, by their numbers as the other tables write them.
    QHash<QString, QString> gradeNames, classNames;
    for (const stores::CodedName &g : grades)
        gradeNames.insert(numberKey(g.code), g.name);
    for (const stores::ClassRow &c : classRows)
        classNames.insert(numberKey(c.grade) + QLatin1Char('/') + numberKey(c.number), c.name);
    QHash<QString, int> classPlace;
    for (const stores::ClassSize &size : sizes) {
        const QString grade = numberKey(size.grade);
        const QString klass = size.klass.isEmpty() ? QString() : numberKey(size.klass);
        const QString key = grade + QLatin1Char('/') + klass;
        picture->students += size.students;
        if (classPlace.contains(key)) { // "01" and "1": one class
            picture->classes[classPlace.value(key)].students += size.students;
            continue;
        }
        ClassRate rate;
        rate.grade = grade;
        rate.klass = klass;
        rate.gradeName = gradeNames.value(grade);
        rate.className = classNames.value(key);
        rate.students = size.students;
        classPlace.insert(key, picture->classes.size());
        picture->classes.append(rate);
    }

    // The student-days of students not enrolled on counted days, by class and week.
    QHash<QString, stores::Enrolment> enrolments;
    if (!store.readEnrolments(&enrolments, &words)) {
        *error = QStringLiteral("تعذر قراءة الطلاب وغيابهم\n") + words;
        return false;
    }
    if (!enrolments.isEmpty()) {
        QVector<stores::Student> roster;
        if (!store.readRoster(stores::RollScope{true, false, {}, {}}, &roster, &words)) {
            *error = QStringLiteral("تعذر قراءة الطلاب وغيابهم\n") + words;
            return false;
        }
        for (const stores::Student &student : std::as_const(roster)) {
            const auto e = enrolments.constFind(student.number);
            if (e == enrolments.constEnd())
                continue;
            const QString key = numberKey(student.grade) + QLatin1Char('/') +
                                (student.klass.isEmpty() ? QString() : numberKey(student.klass));
            const auto place = classPlace.constFind(key);
            for (const auto &[date, week] : std::as_const(counted)) {
                if (e->enrolledOn(
                        stores::DayKey{double(date.day), double(date.month), double(date.year)}))
                    continue;
                ++chosenRates[week].unenrolledDays;
                ++picture->unenrolledDays;
                if (place != classPlace.constEnd())
                    ++picture->classes[place.value()].unenrolledDays;
            }
        }
    }

    for (const stores::ClassDayCount &count : days) {
        int year = 0, month = 0, day = 0;
        const bool dated = wholeValue(count.year, &year) && wholeValue(count.month, &month) &&
                           wholeValue(count.day, &day);
        const auto found =
            dated ? schoolDay.constFind(dateKey(year, month, day)) : schoolDay.constEnd();
        if (found == schoolDay.constEnd()) {
            picture->uncountedDays += count.students;
            continue;
        }
        if (found.value() < 0) // a school day of the other term
            continue;
        chosenRates[found.value()].absentDays += count.students;
        picture->absentDays += count.students;
        const QString key = numberKey(count.grade) + QLatin1Char('/') +
                            (count.klass.isEmpty() ? QString() : numberKey(count.klass));
        // A class that came in between the two reads has no size yet: the school's only.
        const auto place = classPlace.constFind(key);
        if (place != classPlace.constEnd())
            picture->classes[place.value()].absentDays += count.students;
    }

    for (ClassRate &rate : picture->classes)
        rate.rate =
            percent(rate.absentDays, rate.students, picture->schoolDays, rate.unenrolledDays);
    std::stable_sort(picture->classes.begin(), picture->classes.end(),
                     [](const ClassRate &a, const ClassRate &b) {
                         const double ga = stores::leadingNumber(a.grade);
                         const double gb = stores::leadingNumber(b.grade);
                         if (ga != gb)
                             return ga < gb;
                         return stores::leadingNumber(a.klass) < stores::leadingNumber(b.klass);
                     });

    // The weeks in date order, each skipped calendar week between two of them a holiday.
    for (int i = 0; i < chosen.size(); ++i) {
        if (i > 0) {
            const long previous = chosen.at(i - 1)->first;
            const long gap = (chosen.at(i)->first - previous + 3) / 7 - 1;
            const long sunday = previous - (details::weekday(previous) - 1);
            for (long k = 1; k <= gap; ++k) {
                WeekRate holiday;
                holiday.holiday = true;
                holiday.start = details::dateOf(sunday + 7 * k);
                picture->weeks.append(holiday);
            }
        }
        WeekRate &rate = chosenRates[i];
        rate.rate =
            percent(rate.absentDays, picture->students, rate.schoolDays, rate.unenrolledDays);
        picture->weeks.append(rate);
    }
    return true;
}

} // namespace core::absencerates
