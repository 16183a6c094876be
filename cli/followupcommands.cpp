#include "cli/followupcommands.h"

#include "core/details/datecheck.h"
#include "core/details/hijricalendar.h"
#include "core/followup/followup.h"
#include "core/installation/installation.h"
#include "core/writing/letterswrite.h"
#include "output/documents.h"
#include "output/letters.h"

#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace cli {

namespace {

// What the command is to count: the school's store, the request and the scope's words.
struct Setup
{
    std::unique_ptr<core::SchoolStore> store;
    core::followup::Request request;
    QString scope;
    core::stores::SchoolHeading school;
};

bool setUp(core::Installation &installation, const FollowUpOptions &o,
           core::Installation::Purpose purpose, Setup *setup, QString *error)
{
    const QString term = o.term.isEmpty() ? QStringLiteral("0") : o.term;
    if (term != QLatin1String("0") && term != QLatin1String("1") && term != QLatin1String("2")) {
        *error = QStringLiteral("الفصل الدراسي يكون 0 (الفصلين) أو 1 أو 2، لا %1").arg(o.term);
        return false;
    }
    setup->request.term = term.toInt();
    if (!o.date.isEmpty()) {
        const QStringList parts = o.date.split(QLatin1Char('/'));
        if (parts.size() != 3) {
            *error = QStringLiteral("اكتب التاريخ هكذا: اليوم/الشهر/السنة، مثل 10/2/1446");
            return false;
        }
        const QString problem =
            core::details::checkWholeDate(parts.at(0), parts.at(1), parts.at(2));
        if (!problem.isEmpty() || !core::details::dayCountFromText(o.date, &setup->request.date)) {
            *error = (problem.isEmpty() ? QStringLiteral("تاريخ غير صحيح") : problem) +
                     QStringLiteral(": ") + o.date;
            return false;
        }
    }
    if (!o.klass.isEmpty() && o.grade.isEmpty()) {
        *error = QStringLiteral("الفصل (--class) يُختار مع صفه (--grade)");
        return false;
    }
    if (o.out.isEmpty()) {
        *error = QStringLiteral("حدد الملف الذي يُحفظ فيه بالخيار --out");
        return false;
    }
    setup->store = installation.openSchoolByCode(o.school, purpose, error);
    if (!setup->store)
        return false;
    if (!setup->store->readSchoolHeading(&setup->school, error))
        return false;
    core::stores::RollScope &scope = setup->request.scope;
    if (o.grade.isEmpty()) {
        scope.wholeSchool = true;
        setup->scope = QStringLiteral("جميع طلاب المدرسة");
        return true;
    }
    QVector<core::stores::CodedName> grades;
    if (!setup->store->readGrades(&grades, error))
        return false;
    const auto grade =
        std::find_if(grades.cbegin(), grades.cend(),
                     [&](const core::stores::CodedName &g) { return g.code == o.grade; });
    if (grade == grades.cend()) {
        *error = QStringLiteral("لا يوجد صف برقم %1 في المدرسة").arg(o.grade);
        return false;
    }
    scope.gradeText = o.grade;
    if (o.klass.isEmpty()) {
        scope.wholeGrade = true;
        setup->scope = QStringLiteral("الصف: %1، جميع الفصول").arg(grade->name);
        return true;
    }
    QVector<core::stores::CodedName> classes;
    if (!setup->store->readClasses(o.grade, &classes, error))
        return false;
    const auto klass =
        std::find_if(classes.cbegin(), classes.cend(),
                     [&](const core::stores::CodedName &c) { return c.code == o.klass; });
    if (klass == classes.cend()) {
        *error = QStringLiteral("لا يوجد فصل برقم %1 في الصف %2").arg(o.klass, o.grade);
        return false;
    }
    scope.classText = o.klass;
    setup->scope = QStringLiteral("الصف: %1، الفصل: %2").arg(grade->name, klass->name);
    return true;
}

int fail(QTextStream &err, const QString &message)
{
    err << message << Qt::endl;
    return 1;
}

} // namespace

int followUpCommand(core::Installation &installation, const FollowUpOptions &options,
                    QTextStream &out, QTextStream &err)
{
    Setup setup;
    QString error;
    core::followup::List list;
    if (!setUp(installation, options, core::Installation::Purpose::Read, &setup, &error) ||
        !core::followup::build(*setup.store, setup.request, &list, &error))
        return fail(err, error);
    const output::Document document = output::followUpList(setup.school, list, setup.scope);
    if (!output::write(document, options.out, &error))
        return fail(err, error);
    out << QStringLiteral("كُتبت متابعة الغياب في %1: عدد الطلاب %2، ومن بلغ مرحلة لم يصدر "
                          "خطابها %3")
               .arg(options.out)
               .arg(list.lines.size())
               .arg(list.pending())
        << Qt::endl;
    return 0;
}

int lettersCommand(core::Installation &installation, const FollowUpOptions &options,
                   const QString &step, bool again, QTextStream &out, QTextStream &err)
{
    if (!options.out.isEmpty() &&
        QFileInfo(options.out).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        return fail(err, QStringLiteral("الخطابات تُحفظ في ملف PDF: %1").arg(options.out));
    Setup setup;
    QString error;
    core::followup::List list;
    QVector<core::followup::LetterDue> due;
    if (!setUp(installation, options, core::Installation::Purpose::Write, &setup, &error) ||
        !core::followup::build(*setup.store, setup.request, &list, &error) ||
        !core::followup::lettersDue(list, step, again, &due, &error))
        return fail(err, error);
    if (due.isEmpty()) {
        out << QStringLiteral("لا خطابات مستحقة: لم يبلغ أحد مرحلة لها خطاب لم يصدر") << Qt::endl;
        return 0;
    }
    // The letters are dated today; the date asked only fixes what is counted.
    QVector<core::followup::LetterDue> issued;
    const core::writing::Result result = core::writing::write(
        *setup.store, core::writing::issueLettersFailure(),
        core::writing::issueLettersStep(list, due, options.out,
                                        output::letterPaper(setup.school, list), &issued));
    if (!result.saved())
        return fail(err, result.message);
    if (issued.isEmpty()) {
        out << QStringLiteral("لا خطابات مستحقة: أصدرها جهاز آخر قبل قليل، فلم يُصدر شيء مرة ثانية")
            << Qt::endl;
        return 0;
    }
    out << QStringLiteral("كُتبت الخطابات في %1 وسُجل إصدارها: عدد الخطابات %2")
               .arg(options.out)
               .arg(issued.size())
        << Qt::endl;
    return 0;
}

} // namespace cli
