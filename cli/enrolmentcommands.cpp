/*
 * Stores or clears the date a student joined or left. enrolmentCheck() looks only at the arguments
 * and returns a message, or an empty string when they will do. It has to pass first, because
 * setDate(), which serves both commands, reads the same date again without testing the outcome.
 * The reply is worded from what the store gave back, not from what was typed.
 */
#include "cli/enrolmentcommands.h"

#include "cli/actions.h"
#include "core/details/datecheck.h"
#include "core/stores/numbers.h"
#include "core/stores/schoolstore.h"
#include "core/writing/schoolwrite.h"

#include <QTextStream>

namespace cli {

namespace {

// The date after the student's number: the one argument left on the command line.
QString dateArgument(const Invocation &i)
{
    return i.positional.size() == 1 ? i.positional.first() : QString();
}

int setDate(const Invocation &i, bool left)
{
    core::details::Date typed;
    // enrolmentCheck() has already refused NotADate and FarYear, so only None and Valid come here.
    // 05/03/1447 gives day 5, month 3 and year 1447, which setEnrolmentDate() takes in the reverse
    // order.
    core::details::readStudentDate(dateArgument(i), &typed);
    const int year = typed.year, month = typed.month, day = typed.day;
    core::stores::Enrolment kept;
    // kept is captured by reference and filled inside the step, so it is read only once saved() is
    // true. The %1 of the failure text is left in place for write().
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
    // Only a missing number is refused; whether a student has it is not looked up here.
    if (i.value.trimmed().isEmpty())
        return QStringLiteral("اذكر رقم الطالب ثم التاريخ الهجري، مثل: --joined 123 05/03/1447");
    if (i.positional.size() != 1)
        return QStringLiteral("اذكر بعد رقم الطالب تاريخاً هجرياً واحداً مثل 05/03/1447، أو - "
                              "لمحو التاريخ");
    core::details::Date date;
    // With no default label, a compiler that warns about unhandled enumerators points here when
    // StudentDate gains one.
    switch (core::details::readStudentDate(dateArgument(i), &date)) {
    case core::details::StudentDate::None:
    case core::details::StudentDate::Valid:
        break;
    case core::details::StudentDate::NotADate:
        return QStringLiteral("«%1» ليس تاريخاً هجرياً صحيحاً: اكتبه مثل 05/03/1447، أو - "
                              "لمحو التاريخ")
            .arg(i.positional.first());
    case core::details::StudentDate::FarYear:
        return QStringLiteral("«%1» ليس تاريخاً هجرياً لطالب اليوم: السنة الهجرية بين %2 و%3")
            .arg(i.positional.first())
            .arg(core::details::kFirstStudentYear)
            .arg(core::details::kLastStudentYear);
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
