#include "cli/outputcommands.h"

#include "core/details/datecheck.h"
#include "output/documents.h"
#include "core/session/register.h"
#include "core/stores/numbers.h"

#include <cstdio>

namespace cli {

namespace {

int fail(const QString &message)
{
    std::fputs((message + QLatin1Char('\n')).toUtf8().constData(), stderr);
    return 1;
}

// The register opened on the school asked for.
bool openSchool(core::Register &reg, const OutputRequest &request, const core::stores::DayKey &date,
                QString *error)
{
    return reg.openSchoolByCode(request.school, date, error) && reg.readGrades(error);
}

bool writeDocument(const output::Document &document, const QString &out, QString *error)
{
    if (out.isEmpty()) {
        *error = QStringLiteral("حدد الملف الذي يُحفظ فيه بالخيار --out");
        return false;
    }
    return output::write(document, out, error);
}

} // namespace

int reportCommand(const core::Installation &installation, const OutputRequest &request,
                  const QString &number, const QString &term)
{
    static const QStringList terms = {QStringLiteral("0"), QStringLiteral("1"),
                                      QStringLiteral("2")};
    const QString termText = term.isEmpty() ? QStringLiteral("0") : term;
    if (!terms.contains(termText))
        return fail(QStringLiteral("الفصل الدراسي يكون 0 (الفصلين) أو 1 أو 2، لا %1").arg(term));
    core::Register reg(installation);
    // Reading only: the whole-file check is for the writes of the day.
    reg.setWholeCheck(core::SchoolStore::WholeCheck::Skip);
    QString error;
    const core::stores::DayKey anyDay;
    if (!openSchool(reg, request, anyDay, &error) ||
        !reg.chooseScope(reg.schoolClass(), false, true, anyDay, &error))
        return fail(error);
    int student = -1;
    const QVector<core::stores::Student> &roster = reg.roll().roster;
    for (int p = 0; p < roster.size() && student < 0; ++p) {
        if (roster.at(p).number == number)
            student = p;
    }
    if (student < 0)
        return fail(QStringLiteral("لا يوجد طالب برقم %1 في المدرسة").arg(number));
    QVector<core::report::Cells> rows;
    const int termFilter = termText.toInt();
    if (!reg.readReport(number, termFilter, &rows, &error))
        return fail(error);
    core::stores::SchoolHeading school;
    if (!reg.readSchoolHeading(&school, &error))
        return fail(error);
    const output::Document document =
        output::studentReport(school, roster.at(student).fullName, number, termFilter, rows);
    if (!writeDocument(document, request.out, &error))
        return fail(error);
    return 0;
}

int absencesCommand(const core::Installation &installation, const OutputRequest &request,
                    const QString &date, const QString &grade, const QString &klass)
{
    const QStringList parts = date.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return fail(QStringLiteral("اكتب التاريخ هكذا: اليوم/الشهر/السنة، مثل 10/2/1446"));
    const QString problem = core::details::checkWholeDate(parts.at(0), parts.at(1), parts.at(2));
    if (!problem.isEmpty())
        return fail(problem + QStringLiteral(": ") + date);
    const core::stores::DayKey day =
        core::stores::dayKeyFromTexts(parts.at(0), parts.at(1), parts.at(2));
    if (!klass.isEmpty() && grade.isEmpty())
        return fail(QStringLiteral("الفصل (--class) يُختار مع صفه (--grade)"));

    core::Register reg(installation);
    // Reading only: the whole-file check is for the writes of the day.
    reg.setWholeCheck(core::SchoolStore::WholeCheck::Skip);
    QString error;
    if (!openSchool(reg, request, day, &error))
        return fail(error);
    bool ok = true;
    if (grade.isEmpty()) {
        ok = reg.chooseScope(reg.schoolClass(), false, true, day, &error);
    } else {
        int g = -1;
        for (int i = 0; i < reg.grades().size() && g < 0; ++i) {
            if (reg.grades().at(i).code == grade)
                g = i;
        }
        if (g < 0)
            return fail(QStringLiteral("لا يوجد صف برقم %1 في المدرسة").arg(grade));
        ok = reg.chooseGrade(g, day, &error);
        if (ok && klass.isEmpty()) {
            ok = reg.chooseScope(reg.schoolClass(), true, false, day, &error);
        } else if (ok) {
            int c = -1;
            for (int i = 0; reg.classesOfGrade() && i < reg.classes().size() && c < 0; ++i) {
                if (reg.classes().at(i).code == klass)
                    c = i;
            }
            if (c < 0)
                return fail(QStringLiteral("لا يوجد فصل برقم %1 في الصف %2").arg(klass, grade));
            ok = reg.chooseScope(c, false, false, day, &error);
        }
    }
    output::Document document;
    core::stores::SchoolHeading school;
    if (!ok || !reg.readSchoolHeading(&school, &error) ||
        !output::dayList(reg, school, &document, &error) ||
        !writeDocument(document, request.out, &error))
        return fail(error);
    return 0;
}

} // namespace cli
