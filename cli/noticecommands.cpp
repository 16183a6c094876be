/*
 * Records and withdraws notices of absences known ahead, for one student over a span of days. The
 * check functions judge the typed texts alone; the commands then use the open store and make their
 * change inside a callback given to core::writing::write(). The commands depend on their checks
 * having passed, because they parse the same texts again without testing the result.
 */
#include "cli/noticecommands.h"

#include "cli/actions.h"
#include "core/details/detailcodes.h"
#include "core/schoolcalendar/weekcalendar.h"
#include "core/stores/numbers.h"
#include "core/stores/schoolstore.h"
#include "core/writing/schoolwrite.h"

#include <QTextStream>

namespace cli {

namespace {

// The span after the student's number: the one argument left on the command line.
QString spanArgument(const Invocation &i)
{
    // With no argument left, or more than one, the result is empty. The check and the command both
    // take the span from here, so they parse the same text.
    return i.positional.size() == 1 ? core::stores::westernDigits(i.positional.first()) : QString();
}

} // namespace

QString noticeCheck(const Invocation &i)
{
    // A number made only of spaces counts as missing.
    if (i.value.trimmed().isEmpty())
        return QStringLiteral("اذكر رقم الطالب بعد --notice ثم المدة، مثل: --notice 123 "
                              "05/03/1447-07/03/1447");
    if (i.positional.size() != 1)
        return QStringLiteral("اذكر بعد رقم الطالب مدة واحدة بالتاريخ الهجري من-إلى، مثل "
                              "05/03/1447-07/03/1447");
    core::schoolcalendar::DayRange range;
    QString error;
    if (!core::schoolcalendar::parseRange(spanArgument(i), &range, &error))
        return error;
    return QString();
}

int noticeCommand(const Invocation &i)
{
    core::schoolcalendar::DayRange range;
    QString error;
    // The result is not tested: noticeCheck() must have accepted this span before.
    core::schoolcalendar::parseRange(spanArgument(i), &range, &error);
    const core::stores::ClosedPeriod span = core::schoolcalendar::periodOf(range);
    // Only a student of the school gets a notice.
    QString grade, klass;
    // Two failures are kept apart: false means the store could not be read, while true with both
    // codes empty means it has no such student.
    if (!i.school->readPlaceCodes(i.value, &grade, &klass, &error)) {
        i.err << error << Qt::endl;
        return 1;
    }
    if (grade.isEmpty() && klass.isEmpty()) {
        i.err << QStringLiteral("لا يوجد طالب رقمه %1 في %2")
                     .arg(i.value, i.school->address().shownName())
              << Qt::endl;
        return 1;
    }
    core::stores::Notice notice;
    notice.number = i.value;
    notice.firstY = span.firstY;
    notice.firstM = span.firstM;
    notice.firstD = span.firstD;
    notice.lastY = span.lastY;
    notice.lastM = span.lastM;
    notice.lastD = span.lastD;
    // An excused notice is stored as 1, any other as 2.
    notice.excused = i.has("excused") ? 1 : 2;
    notice.reason = i.option("reason").trimmed();
    // The reason becomes the remark of his rows: no longer than the school keeps.
    if (notice.reason.size() > i.school->health().remarkLimit) {
        i.err << QStringLiteral("السبب أطول مما يحفظه ملف %1: فيه %2، ويُحفظ %3 على "
                                "الأكثر؛ لم يُحفظ شيء.")
                     .arg(i.school->address().shownName(),
                          core::stores::counted(notice.reason.size(), core::stores::letterNoun()),
                          core::stores::counted(i.school->health().remarkLimit,
                                                core::stores::letterNoun()))
              << Qt::endl;
        return 1;
    }
    // A reason of the list keeps its code, as one chosen from the list does.
    const int code = int(core::details::reasonItems().indexOf(notice.reason));
    notice.reasonCode = notice.reason.isEmpty() || code < 0 ? 0 : code;
    // The sentence is handed over with its %1 unfilled. The callback passes the notice by pointer,
    // because its id is read from it for the message after the write.
    const core::writing::Result result = core::writing::write(
        *i.school, QStringLiteral("تعذر حفظ إشعار الغياب في ملف %1، ولم يتغير شيء"),
        [&](core::SchoolStore &school, QString *words) {
            return school.addNotice(&notice, words);
        });
    if (!result.saved()) {
        i.err << result.message << Qt::endl;
        return 1;
    }
    i.out << QStringLiteral("حُفظ إشعار الغياب رقم %1 للطالب %2 في المدة %3؛ لم يُسجَّل غياب، "
                            "ويُعرض الطالب في كشف كل يوم منها بعلامة الإشعار.")
                 .arg(notice.id)
                 .arg(notice.number, notice.spanText())
          << Qt::endl;
    return 0;
}

QString withdrawNoticeCheck(const Invocation &i)
{
    // "12" passes; an empty text, "12a", "0" and "-3" are refused.
    bool isNumber = false;
    const qint64 id = i.value.toLongLong(&isNumber);
    if (!isNumber || id <= 0)
        return QStringLiteral("رقم الإشعار «%1» غير صالح").arg(i.value);
    return QString();
}

int withdrawNoticeCommand(const Invocation &i)
{
    core::stores::Notice removed;
    const core::writing::Result result = core::writing::write(
        *i.school, QStringLiteral("تعذر سحب إشعار الغياب من ملف %1، ولم يتغير شيء"),
        [&](core::SchoolStore &school, QString *words) {
            // The number converts without a test because the check has already required a positive
            // whole one. The withdrawn notice is copied out through removed, for the message
            // below.
            return school.withdrawNotice(i.value.toLongLong(), &removed, words);
        });
    if (!result.saved()) {
        i.err << result.message << Qt::endl;
        return 1;
    }
    i.out << QStringLiteral("سُحب إشعار الغياب رقم %1 للطالب %2 (%3).")
                 .arg(removed.id)
                 .arg(removed.number, removed.spanText())
          << Qt::endl;
    return 0;
}

} // namespace cli
