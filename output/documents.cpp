#include "output/documents.h"

#include "core/details/detailcodes.h"
#include "core/details/hijricalendar.h"
#include "core/roll/roll.h"
#include "core/session/register.h"
#include "core/stores/numbers.h"

#include <QDate>
#include <QHash>
#include <QPair>

#include <algorithm>

namespace output {

namespace {

// The position of the code among codes compared as the queries compare them (by their
// leading numbers); -1 when none matches.
template <typename List, typename CodeOf>
int positionOfCode(const List &list, const QString &code, CodeOf codeOf)
{
    const double wanted = core::stores::leadingNumber(code);
    for (int i = 0; i < list.size(); ++i) {
        if (core::stores::leadingNumber(codeOf(list.at(i))) == wanted)
            return i;
    }
    return -1;
}

// The report window writes Monday "الأثنين", as the register always has; paper and
// files take the spelling of the main window's day list, so that every output says the
// same words as the window where the day was chosen.
QStringList paperCells(core::report::Cells cells)
{
    static const QStringList windowDays = core::details::dayItems();
    static const QString reportMonday = QStringLiteral("الأثنين");
    if (cells[core::report::Day] == reportMonday)
        cells[core::report::Day] = windowDays.at(3);
    return QStringList(cells.begin(), cells.end());
}

} // namespace

QString termFilterText(int termFilter)
{
    switch (termFilter) {
    case 1:
        return QStringLiteral("الأول");
    case 2:
        return QStringLiteral("الثاني");
    default:
        return QStringLiteral("الفصلين");
    }
}

QStringList schoolLines(const core::stores::SchoolHeading &school)
{
    QStringList lines;
    if (!school.name.isEmpty())
        lines.append(QStringLiteral("المدرسة: ") + school.name);
    if (!school.office.isEmpty())
        lines.append(QStringLiteral("مكتب التعليم: ") + school.office);
    return lines;
}

Document studentReport(const core::stores::SchoolHeading &school, const QString &name,
                       const QString &number, int termFilter,
                       const QVector<core::report::Cells> &rows, const QString &place,
                       const QStringList &times)
{
    Document d;
    d.title = QStringLiteral("كشف غياب طالب");
    d.pageHeading = schoolLines(school);
    d.lines.append({QStringLiteral("الطالب: ") + name});
    d.lines.append({QStringLiteral("رقم الطالب: ") + number});
    if (!place.isEmpty())
        d.lines.append({place});
    for (const QString &line : times)
        d.lines.append({line});
    d.lines.append({QStringLiteral("الفصل الدراسي: ") + termFilterText(termFilter)});
    d.fileName = safeFileName(QStringLiteral("غياب طالب - %1 - %2").arg(name, number));
    d.columns = {QStringLiteral("التاريخ"),     QStringLiteral("اليوم"),
                 QStringLiteral("الأسبوع"),     QStringLiteral("الفصل الدراسي"),
                 QStringLiteral("العذر مقبول"), QStringLiteral("السبب")};
    d.wrapColumn = core::report::Reason;
    d.numberColumns = {core::report::Week, core::report::Term};
    for (const core::report::Cells &cells : rows)
        d.rows.append(paperCells(cells));
    const core::report::Totals totals = core::report::totalsOf(rows);
    d.totals = {
        {QStringLiteral("مجموع أيام الغياب"), QString::number(totals.all)},
        {QStringLiteral("عدد أيام الغياب بعذر"), QString::number(totals.withExcuse)},
        {QStringLiteral("عدد أيام الغياب بدون عذر"), QString::number(totals.withoutExcuse)}};
    return d;
}

bool dayList(core::Register &reg, const core::stores::SchoolHeading &school, Document *document,
             QString *error)
{
    QHash<int, core::stores::ReportRecord> details;
    QVector<core::stores::ClassRow> classes;
    if (!reg.readAbsenceDetails(&details, &classes, error))
        return false;
    const core::roll::Roll &roll = reg.roll();
    const core::stores::DayKey date = reg.rollDate();

    Document d;
    d.title = QStringLiteral("كشف الغياب اليومي");
    d.pageHeading = schoolLines(school);
    d.lines.append(
        {QStringLiteral("التاريخ: %1 هـ").arg(core::stores::shownDate(date)), false, true});
    long dayCount = 0;
    if (core::details::dayCountFromParts(int(date.year), int(date.month), int(date.day),
                                         &dayCount)) {
        d.lines.append(
            {QStringLiteral("الموافق %1 م").arg(core::details::shownGregorian(dayCount)), true});
    }
    const auto gradeName = [&](const QString &code) {
        const int g = positionOfCode(reg.grades(), code,
                                     [](const core::stores::CodedName &c) { return c.code; });
        return g >= 0 ? reg.grades().at(g).name : code;
    };
    // The file's name: the day (Hijri, with "-" where the page has "/") and the scope.
    QString scope;
    if (reg.wholeSchool()) {
        d.lines.append({QStringLiteral("جميع طلاب المدرسة")});
        scope = QStringLiteral("جميع طلاب المدرسة");
    } else {
        const QString grade = reg.grade() >= 0 ? reg.grades().at(reg.grade()).name : QString();
        // A grade without classes keeps the class list of the grade before: no class
        // of it is named.
        const QString klass = reg.wholeGrade() || reg.schoolClass() < 0 || !reg.classesOfGrade()
                                  ? QStringLiteral("جميع الفصول")
                                  : reg.classes().at(reg.schoolClass()).name;
        d.lines.append({QStringLiteral("الصف: %1، الفصل: %2").arg(grade, klass)});
        scope = grade + QStringLiteral(" - ") + klass;
    }
    // The classes of the scope whose roll of the day was not taken yet, so that the paper
    // does not pass them for classes with nobody absent.
    QVector<core::stores::RollClass> missing;
    if (!reg.readMissingRolls(&missing, error))
        return false;
    if (!missing.isEmpty()) {
        QStringList named;
        for (const core::stores::RollClass &c : std::as_const(missing))
            named << core::stores::classShortText(c);
        d.lines.append(
            {QStringLiteral("فصول لم يُرصد غيابها: %1").arg(named.join(QStringLiteral("، ")))});
    }
    d.fileName = safeFileName(QStringLiteral("الغياب اليومي %1-%2-%3 - %4")
                                  .arg(core::stores::numberToText(date.day),
                                       core::stores::numberToText(date.month),
                                       core::stores::numberToText(date.year), scope));

    d.columns = {QStringLiteral("الصف"),        QStringLiteral("الفصل"), QStringLiteral("الطالب"),
                 QStringLiteral("رقم الطالب"),  QStringLiteral("اليوم"), QStringLiteral("الأسبوع"),
                 QStringLiteral("العذر مقبول"), QStringLiteral("السبب")};
    d.groupColumns = 2;
    d.wrapColumn = 7;
    d.numberColumns = {5}; // the week
    // Grades in the order of the grade list, classes in the order of their numbers (as
    // readAllClasses gives them, the same on both back ends), names
    // as the absent list sorts them.
    struct Entry
    {
        int grade, klass;
        QStringList row;
    };
    QVector<Entry> entries;
    // The first class of st_fosool with the student's grade and class numbers, looked up
    // by those numbers (a whole school has hundreds of classes and thousands absent).
    QHash<QPair<double, double>, int> classAt;
    for (int c = classes.size() - 1; c >= 0; --c)
        classAt.insert({core::stores::leadingNumber(classes.at(c).grade),
                        core::stores::leadingNumber(classes.at(c).number)},
                       c);
    QHash<QString, int> gradeAt;
    for (int p : roll.absent) {
        const core::stores::Student &s = roll.roster.at(p);
        auto g = gradeAt.constFind(s.grade);
        if (g == gradeAt.cend())
            g = gradeAt.insert(
                s.grade, positionOfCode(reg.grades(), s.grade,
                                        [](const core::stores::CodedName &c) { return c.code; }));
        const int grade = g.value();
        const int klass = classAt.value(
            {core::stores::leadingNumber(s.grade), core::stores::leadingNumber(s.klass)}, -1);
        const QStringList cells = paperCells(core::report::cellsOf(details.value(p)));
        entries.append({grade < 0 ? INT_MAX : grade,
                        klass < 0 ? INT_MAX : klass,
                        {gradeName(s.grade), klass >= 0 ? classes.at(klass).name : s.klass,
                         s.fullName, s.number, cells[core::report::Day], cells[core::report::Week],
                         cells[core::report::Excuse], cells[core::report::Reason]}});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.grade != b.grade ? a.grade < b.grade : a.klass < b.klass;
    });
    for (const Entry &e : entries)
        d.rows.append(e.row);

    const core::roll::Statistics stats =
        core::roll::statistics(int(roll.present.size()), int(roll.absent.size()));
    d.totals = {{QStringLiteral("عدد الطلاب"), stats.total},
                {QStringLiteral("عدد الحضور"), stats.present},
                {QStringLiteral("عدد الغياب"), stats.absent},
                // A scope without students has no rate: "-" on paper, never 100 %.
                {QStringLiteral("نسبة الغياب"),
                 roll.roster.isEmpty() ? QStringLiteral("-") : stats.rate.simplified()}};
    *document = d;
    return true;
}

} // namespace output
