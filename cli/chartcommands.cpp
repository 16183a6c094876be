#include "cli/chartcommands.h"

#include "core/details/hijricalendar.h"
#include "core/session/register.h"
#include "gui/picture/absencechart.h"

#include <cstdio>

namespace chartcommands {

namespace {

int fail(const QString &message)
{
    std::fputs((message + QLatin1Char('\n')).toUtf8().constData(), stderr);
    return 1;
}

} // namespace

int chartCommand(const Installation &installation, const ChartRequest &request)
{
    absencechart::Kind kind;
    if (!absencechart::kindFromName(request.kind, &kind))
        return fail(QStringLiteral("الرسم يكون classes (الفصول) أو weeks (الأسابيع)، لا %1")
                        .arg(request.kind));
    static const QStringList terms = {QStringLiteral("0"), QStringLiteral("1"),
                                      QStringLiteral("2")};
    const QString termText = request.term.isEmpty() ? QStringLiteral("0") : request.term;
    if (!terms.contains(termText))
        return fail(
            QStringLiteral("الفصل الدراسي يكون 0 (الفصلين) أو 1 أو 2، لا %1").arg(request.term));
    if (request.out.isEmpty())
        return fail(QStringLiteral("حدد الملف الذي يُحفظ فيه الرسم بالخيار --out (‎.png أو "
                                   "‎.pdf)"));
    if (!request.out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) &&
        !request.out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return fail(QStringLiteral("يُحفظ الرسم في ملف PNG أو PDF (ينتهي اسمه بـ .png أو .pdf): %1")
                        .arg(request.out));

    Register reg(installation);
    // Reading only: the whole-file check is for the writes of the day.
    reg.setWholeCheck(SchoolStore::WholeCheck::Skip);
    QString error;
    StoreAddress address;
    int position = -1;
    const schooldb::DayKey anyDay;
    if (!reg.openInstallation(&error) ||
        !reg.installation().findSchool(request.school, &address, &position, &error) ||
        (position >= 0 && !reg.chooseSchool(position, anyDay, &error)))
        return fail(error);
    const hijri::Date today = hijri::today();
    long todayCount = 0;
    hijri::dayCountFromParts(today.year, today.month, today.day, &todayCount);
    absencerates::Picture picture;
    schooldb::SchoolHeading school;
    if (!reg.readAbsenceRates(termText.toInt(), todayCount, &picture, &error) ||
        !reg.readSchoolHeading(&school, &error) ||
        !absencechart::save(kind, picture, school.name, request.out, &error))
        return fail(error);
    const QString note = absencerates::uncountedNote(picture);
    if (!note.isEmpty())
        std::fputs((note + QLatin1Char('\n')).toUtf8().constData(), stdout);
    return 0;
}

} // namespace chartcommands
