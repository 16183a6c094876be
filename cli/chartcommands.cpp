#include "cli/chartcommands.h"

#include "core/details/hijricalendar.h"
#include "core/session/register.h"
#include "gui/picture/absencechart.h"

#include <cstdio>

namespace cli {

namespace {

int fail(const QString &message)
{
    std::fputs((message + QLatin1Char('\n')).toUtf8().constData(), stderr);
    return 1;
}

} // namespace

int chartCommand(const core::Installation &installation, const ChartRequest &request)
{
    gui::picture::ChartKind kind;
    if (!gui::picture::chartKindFromName(request.kind, &kind))
        return fail(QStringLiteral("الرسم يكون classes (الفصول) أو weeks (الأسابيع)، لا %1")
                        .arg(request.kind));
    static const QStringList terms = {QStringLiteral("0"), QStringLiteral("1"),
                                      QStringLiteral("2")};
    const QString termText = request.term.isEmpty() ? QStringLiteral("0") : request.term;
    if (!terms.contains(termText))
        return fail(
            QStringLiteral("الفصل الدراسي يكون 0 (الفصلين) أو 1 أو 2، لا %1").arg(request.term));
    if (request.out.isEmpty())
        return fail(QStringLiteral(
            "حدد الملف الذي يُحفظ فيه الرسم بالخيار --out (‎.png "
            "أو "
            "‎.pdf)"));
    if (!request.out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) &&
        !request.out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return fail(QStringLiteral("يُحفظ الرسم في ملف PNG أو PDF (ينتهي اسمه بـ .png أو .pdf): %1")
                        .arg(request.out));

    core::Register reg(installation);
    // Reading only: the whole-file check is for the writes of the day.
    reg.setWholeCheck(core::SchoolStore::WholeCheck::Skip);
    QString error;
    if (!reg.openSchoolByCode(request.school, core::stores::DayKey(), &error))
        return fail(error);
    const core::details::Date today = core::details::today();
    long todayCount = 0;
    core::details::dayCountFromParts(today.year, today.month, today.day, &todayCount);
    core::absencerates::Picture picture;
    core::stores::SchoolHeading school;
    if (!reg.readAbsenceRates(termText.toInt(), todayCount, &picture, &error) ||
        !reg.readSchoolHeading(&school, &error) ||
        !gui::picture::saveChart(kind, picture, school.name, request.out, &error))
        return fail(error);
    const QString note = core::absencerates::uncountedNote(picture);
    if (!note.isEmpty())
        std::fputs((note + QLatin1Char('\n')).toUtf8().constData(), stdout);
    return 0;
}

} // namespace cli
