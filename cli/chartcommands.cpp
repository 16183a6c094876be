/*
 * Draws an absence chart into a file from a register that is already open. chartCheck() judges the
 * kind, the term and the file name before the opening; chartCommand() then reads the same
 * arguments again without testing them, so it must not run unless the check passed. Nothing is
 * kept between the two calls.
 */
#include "cli/chartcommands.h"

#include "cli/actions.h"
#include "core/details/hijricalendar.h"
#include "core/session/register.h"
#include "gui/picture/absencechart.h"

#include <QTextStream>

namespace cli {

namespace {

// The check and the command both read the term through here, so a --term left out is 0, both
// terms, for the two alike.
QString termOf(const Invocation &i)
{
    const QString term = i.option("term");
    return term.isEmpty() ? QStringLiteral("0") : term;
}

} // namespace

QString chartCheck(const Invocation &i)
{
    gui::picture::ChartKind kind;
    if (!gui::picture::chartKindFromName(i.value, &kind))
        return QStringLiteral("الرسم يكون classes (الفصول) أو weeks (الأسابيع)، لا %1")
            .arg(i.value);
    static const QStringList terms = {QStringLiteral("0"), QStringLiteral("1"),
                                      QStringLiteral("2")};
    if (!terms.contains(termOf(i)))
        return QStringLiteral("الفصل الدراسي يكون 0 (الفصلين) أو 1 أو 2، لا %1")
            .arg(i.option("term"));
    const QString out = i.option("out");
    if (out.isEmpty())
        return QStringLiteral(
            "حدد الملف الذي يُحفظ فيه الرسم بالخيار --out (‎.png "
            "أو "
            "‎.pdf)");
    if (!out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) &&
        !out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return QStringLiteral("يُحفظ الرسم في ملف PNG أو PDF (ينتهي اسمه بـ .png أو .pdf): %1")
            .arg(out);
    return QString();
}

int chartCommand(const Invocation &i)
{
    gui::picture::ChartKind kind;
    gui::picture::chartKindFromName(i.value, &kind);
    const core::details::Date today = core::details::today();
    long todayCount = 0;
    core::details::dayCountFromParts(today.year, today.month, today.day, &todayCount);
    core::absencerates::Picture picture;
    core::stores::SchoolHeading school;
    QString error;
    // The chain stops at the first failure, so saveChart() is reached only when both readings
    // succeeded, and error belongs to the step that failed.
    if (!i.reg->readAbsenceRates(termOf(i).toInt(), todayCount, &picture, &error) ||
        !i.reg->readSchoolHeading(&school, &error) ||
        !gui::picture::saveChart(kind, picture, school.name, i.option("out"), &error)) {
        i.err << error << Qt::endl;
        return 1;
    }
    const QString note = core::absencerates::uncountedNote(picture);
    if (!note.isEmpty())
        i.out << note << Qt::endl;
    return 0;
}

} // namespace cli
