/*
 * Carries out the console actions that create an installation, write a week calendar, import
 * students and remove empty grades and classes. The commands gather their input, leave the real
 * work to core functions, and turn the outcome into text on the invocation's streams and an exit
 * code of 0 or 1. All but the new installation work on the store in i.school. The calendar's check
 * and its command go through the same readCalendar(), so they judge the options alike.
 */
#include "cli/newschoolcommands.h"

#include "cli/actions.h"
#include "core/installation/installation.h"
#include "core/newinstall/newinstallation.h"
#include "core/schoolcalendar/weekcalendar.h"
#include "core/stores/numbers.h"
#include "core/stores/schoolstore.h"
#include "core/studentimport/studentimport.h"
#include "core/writing/calendarwrite.h"

#include <QDir>
#include <QTextStream>

namespace cli {

int newInstallationCommand(const Invocation &i)
{
    core::Installation &installation = i.installation;
    QTextStream &out = i.out, &err = i.err;
    const QStringList schoolTexts = i.values("school");
    QString error;
    // This and the can() test below come before any work on the schools, so a refusal here leaves
    // the data folder as it was.
    if (!installation.readServerChoice(&error)) {
        err << error << Qt::endl;
        return 1;
    }
    if (!installation.can(core::Installation::Task::NewInstallation, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    // The whole list is parsed before create() is called: if the second of three schools is
    // malformed, none of them is created. Without --school the list is empty and goes to create()
    // as it is.
    QVector<core::School> schools;
    for (const QString &text : schoolTexts) {
        core::School school;
        if (!core::newinstall::parseSchool(text, &school, &error)) {
            err << error << Qt::endl;
            return 1;
        }
        schools << school;
    }
    if (!core::newinstall::create(installation.dataDir(), schools, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("كُتب تثبيت جديد في المجلد %1:")
               .arg(QDir::toNativeSeparators(installation.dataDir()))
        << Qt::endl;
    for (const QString &file : core::newinstall::filesOf(installation.dataDir(), schools))
        out << QStringLiteral("  ") << QDir::toNativeSeparators(file) << Qt::endl;
    out << QStringLiteral("ليفتح البرنامج عليه: ") << installation.commandLine({}) << Qt::endl;
    return 0;
}

namespace {

// The week calendar the options describe; false with the reason when a date or a span
// is refused.
struct Calendar
{
    // The parsed spans are kept beside the weeks made from them, because writing the calendar
    // needs both.
    QVector<core::schoolcalendar::DayRange> terms, holidays;
    QVector<core::schoolcalendar::Week> weeks;
};

// Parses the terms, then the holidays, then builds the weeks from both. The chain stops at the
// first failure, so *error holds the reason for that one, and *calendar may be partly filled and
// must not be used. An option that was not given is an empty list and passes here; makeWeeks()
// decides whether the terms it gets are enough.
bool readCalendar(const Invocation &i, Calendar *calendar, QString *error)
{
    // A holiday may be one date, a holiday of one day; a term is always a span.
    const auto ranges = [&](const QStringList &texts, QVector<core::schoolcalendar::DayRange> *out,
                            bool holiday) {
        for (const QString &text : texts) {
            core::schoolcalendar::DayRange range;
            if (!(holiday ? core::schoolcalendar::parseHoliday(text, &range, error)
                          : core::schoolcalendar::parseRange(text, &range, error)))
                return false;
            out->append(range);
        }
        return true;
    };
    return ranges(i.values("term"), &calendar->terms, false) &&
           ranges(i.values("holiday"), &calendar->holidays, true) &&
           core::schoolcalendar::makeWeeks(calendar->terms, calendar->holidays, &calendar->weeks,
                                           error);
}

} // namespace

// Only the verdict is kept. The command parses the same options again, since a check can hand back
// nothing but its message.
QString newCalendarCheck(const Invocation &i)
{
    Calendar calendar;
    QString error;
    if (!readCalendar(i, &calendar, &error))
        return error + QStringLiteral("، فلم يُكتب شيء");
    return QString();
}

int newCalendarCommand(const Invocation &i)
{
    QTextStream &out = i.out, &err = i.err;
    core::SchoolStore *store = i.school;
    Calendar calendar;
    QString error;
    if (!readCalendar(i, &calendar, &error)) {
        err << error << QStringLiteral("، فلم يُكتب شيء") << Qt::endl;
        return 1;
    }
    const QVector<core::schoolcalendar::Week> &weeks = calendar.weeks;
    const bool replace = i.has("replace");
    // The callback decides what happens to a calendar already in the store. It is given the number
    // of weeks found; true lets them be replaced, false refuses and leaves the reason in *message.
    // The spans of terms and holidays are passed along with the weeks.
    const core::writing::Result result = core::writing::writeCalendar(
        *store, weeks, core::schoolcalendar::spansOf(calendar.terms, calendar.holidays),
        [&](int existing, QString *message) {
            if (replace)
                return true;
            *message = QStringLiteral("في %1 تقويم أسابيع من %2، ولا يُستبدل إلا مع "
                                      "الخيار --replace، فلم يُكتب شيء")
                           .arg(store->address().shownName(),
                                core::stores::counted(existing, core::stores::weekNoun()));
            return false;
        });
    if (!result.saved()) {
        err << result.message << Qt::endl;
        return 1;
    }
    // Printed once the calendar is saved, one tab-separated line for a week in the order of this
    // heading, so a script can split the columns.
    out << QStringLiteral("الفصل\tالأسبوع\tمن الأحد\tإلى الخميس\tبجوار إجازة") << Qt::endl;
    for (const core::schoolcalendar::Week &w : weeks) {
        out << w.term << '\t' << w.id << '\t' << core::schoolcalendar::dateText(w.start) << '\t'
            << core::schoolcalendar::dateText(w.end) << '\t'
            << core::schoolcalendar::weekImportText(w.weekImport) << Qt::endl;
    }
    out << QStringLiteral("كُتب تقويم من %1 في %2")
               .arg(core::stores::counted(weeks.size(), core::stores::weekNoun()),
                    store->address().shownName())
        << Qt::endl;
    return 0;
}

QString importStudentsCheck(const Invocation &i)
{
    // Looks only for a missing name. Whether the file can be opened and read comes out in
    // planSheet(), once there is a store to compare it with.
    if (i.value.isEmpty())
        return QStringLiteral("اذكر ملف الطلاب بعد --import-students");
    return QString();
}

int importStudentsCommand(const Invocation &i)
{
    QTextStream &out = i.out, &err = i.err;
    core::SchoolStore *store = i.school;
    const QString file = i.value;
    const bool dryRun = i.has("dry-run"), removeMissing = i.has("remove-missing");
    QString error;
    core::studentimport::Plan plan;
    QVector<core::studentimport::Problem> problems;
    // Planning and writing are separate steps: planSheet() compares the sheet with the store and
    // fills the plan, and writePlan() below carries it out. A false result means no plan could be
    // made at all; faults found in the sheet come back in problems with a true result, so both
    // must be tested.
    if (!core::studentimport::planSheet(*store, file, i.option("sheet"), removeMissing, &plan,
                                        &problems, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    if (!problems.isEmpty()) {
        err << QStringLiteral("في الملف %1 %2، فلم يُكتب شيء:")
                   .arg(QDir::toNativeSeparators(file),
                        core::stores::counted(problems.size(), core::stores::problemNoun()))
            << Qt::endl;
        for (const core::studentimport::Problem &p : problems) {
            // A problem in row 7 is printed after its row number; one with row 0 or less belongs
            // to no single row and is printed alone.
            err << (p.row > 0 ? QStringLiteral("السطر %1: ").arg(p.row) : QString()) << p.text
                << Qt::endl;
        }
        return 1;
    }
    // The title must hold a %1 for the counted students. An empty list still prints its title, so
    // a reader sees that nobody is added, moved or renamed; the dated list is the exception and is
    // left out when empty.
    const auto list = [&out](const QString &title, const QStringList &items) {
        out << title.arg(core::stores::counted(items.size(), core::stores::studentNoun()))
            << Qt::endl;
        for (const QString &item : items)
            out << QStringLiteral("  ") << item << Qt::endl;
    };
    // The window's words, so that the command and the preview read alike.
    list(QStringLiteral("يضاف %1:"), plan.added);
    list(QStringLiteral("ينقل إلى فصل آخر %1:"), plan.moved);
    list(QStringLiteral("يتغير اسم %1:"), plan.renamed);
    if (!plan.dated.isEmpty())
        list(QStringLiteral("يُحفظ تاريخ التحاق أو انتقال %1:"), plan.dated);
    // The students missing from the sheet are listed in both cases, but the title differs: with
    // --remove-missing they are recorded as having left on plan.leftOn, without it they stay in
    // the school. The same flag was given to planSheet(), so title and plan agree.
    list(removeMissing ? QStringLiteral("ليس في الملف من طلاب المدرسة %1، فيُكتب منتقلاً منها يوم ") +
                             plan.leftOn + QStringLiteral(" (ويبقى غيابه):")
                       : QStringLiteral("ليس في الملف من طلاب المدرسة %1، ويبقى في المدرسة "
                                        "(--remove-missing يكتبه منتقلاً منها اليوم):"),
         plan.missing);
    out << QStringLiteral("صفوف جديدة: %1، فصول جديدة: %2")
               .arg(plan.changes.newGrades.size())
               .arg(plan.changes.newClasses.size())
        << Qt::endl;
    for (const QString &line : std::as_const(plan.made))
        out << QStringLiteral("  ") << line << Qt::endl;
    // A trial run ends after the full listing and before the first write. Since a sheet with
    // problems has already returned 1, its exit code tells a script whether the sheet could be
    // planned without problems.
    if (dryRun) {
        out << QStringLiteral("تجربة فقط (--dry-run): لم يُكتب شيء") << Qt::endl;
        return 0;
    }
    // Writes the very plan that was printed above; the sheet is not read a second time.
    if (!core::studentimport::writePlan(*store, plan, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("كُتبت التغييرات في %1").arg(store->address().shownName()) << Qt::endl;
    return 0;
}

int removeEmptyClassesCommand(const Invocation &i)
{
    QTextStream &out = i.out, &err = i.err;
    core::SchoolStore *store = i.school;
    core::studentimport::EmptyPlaces removed;
    const core::writing::Result result = core::studentimport::removeEmptyPlaces(*store, &removed);
    if (!result.saved()) {
        err << result.message << Qt::endl;
        return 1;
    }
    // Finding nothing to remove counts as success, so a script may run this repeatedly and still
    // get 0.
    if (removed.isEmpty()) {
        out << QStringLiteral("ليس في %1 صف ولا فصل بلا طلاب، فلم يُحذف شيء")
                   .arg(store->address().shownName())
            << Qt::endl;
        return 0;
    }
    // The three texts go into one arg() call, which fills them in a single pass; with chained
    // calls, a "%2" inside the school's name would be taken for a place to fill.
    out << QStringLiteral("حُذف من %1 ما لا طلاب فيه ولا غياب: %2، %3:")
               .arg(store->address().shownName(),
                    core::stores::counted(removed.grades.size(), core::studentimport::gradeNoun()),
                    core::stores::counted(removed.classes.size(), core::studentimport::classNoun()))
        << Qt::endl;
    for (const QString &line : std::as_const(removed.lines))
        out << QStringLiteral("  ") << line << Qt::endl;
    return 0;
}

} // namespace cli
