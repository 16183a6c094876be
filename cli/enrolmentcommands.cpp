#include "cli/enrolmentcommands.h"

#include "cli/actions.h"
#include "core/details/hijricalendar.h"
#include "core/schoolcalendar/weekcalendar.h"
#include "core/stores/numbers.h"
#include "core/stores/schoolstore.h"
#include "core/writing/schoolwrite.h"

#include <QTextStream>

namespace cli {

namespace {

// The Hijri years a joined or left date may have.
constexpr int kFirstYear = 1350;
constexpr int kLastYear = 1550;

// The date after the student's number: the one argument left on the command line.
QString dateArgument(const Invocation &i)
{
    return i.positional.size() == 1 ? core::stores::westernDigits(i.positional.first()).trimmed()
                                    : QString();
}

bool clears(const QString &date)
{
    return date.isEmpty() || date == QStringLiteral("-");
}

int setDate(const Invocation &i, bool left)
{
    const QString text = dateArgument(i);
    int year = 0, month = 0, day = 0;
    if (!clears(text)) {
        long count = 0;
        core::details::dayCountFromText(text, &count);
        const core::stores::ClosedPeriod date =
            core::schoolcalendar::periodOf(core::schoolcalendar::DayRange{count, count});
        year = date.firstY;
        month = date.firstM;
        day = date.firstD;
    }
    core::stores::Enrolment kept;
    const core::writing::Result result = core::writing::write(
        *i.school,
        left ? QStringLiteral("تعذر حفظ تاريخ انتقال الطالب في ملف %1، ولم يتغير شيء")
             : QStringLiteral("تعذر حفظ تاريخ التحاق الطالب في ملف %1، ولم يتغير شيء"),
        [&](core::SchoolStore &school, QString *words) {
            return school.setEnrolmentDate(i.value.trimmed(), left, year, month, day, &kept, words);
        });
    if (!result.saved()) {
        i.err << result.message << Qt::endl;
        return 1;
    }
    const QString date = left ? kept.leftText() : kept.joinedText();
    if (date.isEmpty())
        i.out << (left ? QStringLiteral("مُحي تاريخ انتقال الطالب %1.")
                       : QStringLiteral("مُحي تاريخ التحاق الطالب %1."))
                     .arg(kept.number)
              << Qt::endl;
    else
        i.out << (left ? QStringLiteral("حُفظ تاريخ انتقال الطالب %1: %2؛ لا يُعرض في كشف ذلك "
                                        "اليوم وما بعده.")
                       : QStringLiteral("حُفظ تاريخ التحاق الطالب %1: %2؛ لا يُعرض في كشف ما "
                                        "قبله."))
                     .arg(kept.number, date)
              << Qt::endl;
    return 0;
}

} // namespace

QString enrolmentCheck(const Invocation &i)
{
    if (i.value.trimmed().isEmpty())
        return QStringLiteral("اذكر رقم الطالب ثم التاريخ الهجري، مثل: --joined 123 05/03/1447");
    if (i.positional.size() != 1)
        return QStringLiteral("اذكر بعد رقم الطالب تاريخاً هجرياً واحداً مثل 05/03/1447، أو - "
                              "لمحو التاريخ");
    const QString text = dateArgument(i);
    long count = 0;
    if (!clears(text) && !core::details::dayCountFromText(text, &count))
        return QStringLiteral("«%1» ليس تاريخاً هجرياً صحيحاً: اكتبه مثل 05/03/1447، أو - "
                              "لمحو التاريخ")
            .arg(i.positional.first());
    // A year written as a Gregorian one (2025) is a real Hijri year centuries away: no
    // student of today joined or left then.
    if (!clears(text)) {
        const int year = core::schoolcalendar::periodOf({count, count}).firstY;
        if (year < kFirstYear || year > kLastYear)
            return QStringLiteral("«%1» ليس تاريخاً هجرياً لطالب اليوم: السنة الهجرية بين %2 و%3")
                .arg(i.positional.first())
                .arg(kFirstYear)
                .arg(kLastYear);
    }
    return QString();
}

int joinedCommand(const Invocation &i)
{
    return setDate(i, false);
}

int leftCommand(const Invocation &i)
{
    return setDate(i, true);
}

} // namespace cli
