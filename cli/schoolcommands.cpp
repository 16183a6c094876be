/*
 * Saves the school's name and education office through a register opened for this one command,
 * then prints them as read back.
 */
#include "cli/schoolcommands.h"

#include "core/session/register.h"

#include <QTextStream>

namespace cli {

int setSchoolNameCommand(const core::Installation &installation, const QString &name,
                         const QString &office, const QString &school, QTextStream &out,
                         QTextStream &err)
{
    core::Register reg(installation);
    // A write waits for the whole-file check, as a recording from the window does.
    reg.setWholeCheck(core::SchoolStore::WholeCheck::Now);
    QString error;
    // The heading is set only if the school opened, and error tells which of the two steps failed.
    bool ok = reg.openSchoolByCode(school, core::stores::DayKey(), &error) &&
              reg.setSchoolHeading({name, office}, &error);
    if (!ok) {
        err << error << Qt::endl;
        return 1;
    }
    // Read again so that the confirmation shows what the school now holds, not what was typed.
    core::stores::SchoolHeading kept;
    if (!reg.readSchoolHeading(&kept, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("حُفظ اسم المدرسة: %1").arg(kept.name) << Qt::endl;
    if (!kept.office.isEmpty())
        out << QStringLiteral("مكتب التعليم: %1").arg(kept.office) << Qt::endl;
    return 0;
}

} // namespace cli
