/*
 * Builds the Arabic lines about a student's time at the school: studentTimes() puts the enrolment
 * line first, if there is one, then a line for each notice in the order given.
 */
#include "core/report/studenttimes.h"

namespace core::report {

QString enrolmentLine(const stores::Enrolment &enrolment)
{
    // The case of both dates must come first, or a student who joined and left would get only the
    // joining line.
    if (enrolment.hasJoined() && enrolment.hasLeft())
        return QStringLiteral("التحق بالمدرسة يوم %1، وانتقل منها يوم %2")
            .arg(enrolment.joinedText(), enrolment.leftText());
    if (enrolment.hasJoined())
        return QStringLiteral("التحق بالمدرسة يوم %1").arg(enrolment.joinedText());
    if (enrolment.hasLeft())
        return QStringLiteral("انتقل من المدرسة يوم %1").arg(enrolment.leftText());
    return QString();
}

QString noticeText(const stores::Notice &notice)
{
    // Only the value 1 reads as accepted; any other reads as not accepted. All three texts go into
    // one arg() call, so a "%1" typed in a reason is not taken for a place to fill.
    return QStringLiteral("%1، العذر %2: %3")
        .arg(notice.spanText(),
             notice.excused == 1 ? QStringLiteral("مقبول") : QStringLiteral("غير مقبول"),
             notice.reason.isEmpty() ? QStringLiteral("بلا سبب") : notice.reason);
}

QStringList studentTimes(const stores::Enrolment &enrolment, const QVector<stores::Notice> &notices)
{
    QStringList lines;
    const QString enrolled = enrolmentLine(enrolment);
    if (!enrolled.isEmpty())
        lines << enrolled;
    for (const stores::Notice &n : notices)
        lines << QStringLiteral("إشعار غياب ") + noticeText(n);
    return lines;
}

} // namespace core::report
