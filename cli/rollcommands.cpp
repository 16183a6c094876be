/*
 * Finds the classes whose roll is still missing on a day, and marks one class's roll as taken with
 * nobody absent. For both actions a check function looks at the options alone and returns the
 * message to show, empty when they are acceptable, and a command function works on i.school. The
 * check hands nothing on, so the command turns the date into a day again through the same helper.
 * A typed grade or class number is matched against the school's own lists before it is used.
 * Results go to i.out with exit code 0, failures to i.err with 1.
 */
#include "cli/rollcommands.h"

#include "cli/outputcommands.h"

#include "cli/actions.h"
#include "cli/commandline.h"
#include "core/details/datecheck.h"
#include "core/details/hijricalendar.h"
#include "core/details/schooldays.h"
#include "core/stores/schoolstore.h"
#include "core/writing/schoolwrite.h"

#include <QTextStream>

#include <algorithm>

namespace cli {

namespace {

// Returns the exit code so that a caller can print the message and leave in one statement.
int fail(const Invocation &i, const QString &message)
{
    i.err << message << Qt::endl;
    return 1;
}

// The day of --date, or today's; false with the message when it is no whole Hijri date.
bool dayOf(const Invocation &i, core::stores::DayKey *day, QString *error)
{
    const QString date = i.option("date");
    // An empty text means today, which needs no parsing; only a typed date can fail, with the
    // message from hijriDay.
    if (date.isEmpty()) {
        const core::details::Date today = core::details::today();
        *day = core::stores::DayKey{double(today.day), double(today.month), double(today.year)};
        return true;
    }
    return hijriDay(date, day, error);
}

// The grade of --grade among the school's; false with the message naming the grades
// there are when it has none of that number.
bool findGrade(const Invocation &i, core::stores::CodedName *grade, QString *error)
{
    QVector<core::stores::CodedName> grades;
    if (!i.school->readGrades(&grades, error))
        return false;
    const QString code = i.option("grade");
    // Codes are compared as text, not as numbers: "01" does not find a grade whose code is "1".
    const auto found =
        std::find_if(grades.cbegin(), grades.cend(),
                     [&](const core::stores::CodedName &g) { return g.code == code; });
    if (found == grades.cend()) {
        *error = QStringLiteral("لا يوجد صف برقم %1 في المدرسة").arg(code) +
                 choicesText(QStringLiteral("صفوف المدرسة"), grades);
        return false;
    }
    *grade = *found;
    return true;
}

} // namespace

// Tests the date only. Whether --grade exists depends on the school's list, which
// missingRollsCommand reads.
QString missingRollsCheck(const Invocation &i)
{
    core::stores::DayKey day;
    QString error;
    if (!dayOf(i, &day, &error))
        return error;
    return QString();
}

int missingRollsCommand(const Invocation &i)
{
    core::stores::DayKey day;
    QString error;
    if (!dayOf(i, &day, &error))
        return fail(i, error);
    core::stores::RollScope scope;
    // Without a grade the list of grades is not read at all. With one, the number must exist
    // first, so that a mistyped grade ends in an error and not in an empty result that would read
    // as every roll taken.
    if (i.option("grade").isEmpty()) {
        scope.wholeSchool = true;
    } else {
        core::stores::CodedName grade;
        if (!findGrade(i, &grade, &error))
            return fail(i, error);
        scope.wholeGrade = true;
        scope.gradeText = grade.code;
    }
    QVector<core::stores::RollClass> missing;
    QString notSchoolDay;
    if (!core::details::missingRollsOn(*i.school, day, scope, &missing, &notSchoolDay, &error))
        return fail(i, error);
    // Must be tested before the list: on a day without school an empty list would otherwise be
    // reported as all rolls taken. Neither case is a failure, so both return 0.
    if (!notSchoolDay.isEmpty()) {
        i.out << QStringLiteral("لا غياب يُرصد يوم %1: %2")
                     .arg(core::stores::shownDate(day), notSchoolDay)
              << Qt::endl;
        return 0;
    }
    if (missing.isEmpty()) {
        i.out << QStringLiteral("أُخذ غياب كل الفصول يوم %1").arg(core::stores::shownDate(day))
              << Qt::endl;
        return 0;
    }
    for (const core::stores::RollClass &c : std::as_const(missing))
        i.out << core::stores::classPlaceText(c) << Qt::endl;
    return 0;
}

QString noAbsenceCheck(const Invocation &i)
{
    core::stores::DayKey day;
    QString error;
    if (!dayOf(i, &day, &error))
        return error;
    // A class number is looked up only within its grade, so one option without the other names no
    // class.
    if (i.option("grade").isEmpty() || i.option("class").isEmpty())
        return QStringLiteral("اذكر الفصل بالخيارين --grade و--class");
    return QString();
}

int noAbsenceCommand(const Invocation &i)
{
    core::stores::DayKey day;
    QString error;
    core::stores::CodedName grade;
    // The date is tried first, so a bad one ends the command before the grades are read, and error
    // holds the message of the step that failed.
    if (!dayOf(i, &day, &error) || !findGrade(i, &grade, &error))
        return fail(i, error);
    QVector<core::stores::CodedName> classes;
    if (!i.school->readClasses(grade.code, &classes, &error))
        return fail(i, error);
    const QString code = i.option("class");
    const auto klass =
        std::find_if(classes.cbegin(), classes.cend(),
                     [&](const core::stores::CodedName &c) { return c.code == code; });
    // Both numbers go into one arg call, which fills the places in a single pass: a typed code
    // that itself contains "%2" is shown as typed.
    if (klass == classes.cend())
        return fail(i, QStringLiteral("لا يوجد فصل برقم %1 في الصف %2").arg(code, grade.code) +
                           choicesText(QStringLiteral("فصول الصف"), classes));
    const core::stores::RollClass place{grade.code, grade.name, klass->code, klass->name};
    // The callback uses the store that write passes to it, not i.school, and reports through its
    // bool and words. The grade and class codes are those found in the lists above.
    const core::writing::Result result =
        core::writing::write(*i.school, QString(), [&](core::SchoolStore &school, QString *words) {
            return school.markNoAbsence(grade.code, klass->code, day,
                                        core::stores::commandLinePlace(), words);
        });
    // The confirmation below may be printed only for a saved result; otherwise the result's own
    // message is the whole explanation.
    if (!result.saved())
        return fail(i, result.message);
    i.out << QStringLiteral("حُفظ «%1» يوم %2 في %3")
                 .arg(core::stores::noAbsenceText(), core::stores::shownDate(day),
                      core::stores::classPlaceText(place))
          << Qt::endl;
    return 0;
}

} // namespace cli
