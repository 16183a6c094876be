#include "cli/newschoolcommands.h"

#include "core/installation/installation.h"
#include "core/newinstall/newinstallation.h"

#include <QDir>
#include <QTextStream>

namespace newschool {

int newInstallationCommand(Installation &installation, const QStringList &schoolTexts,
                           QTextStream &out, QTextStream &err)
{
    QString error;
    if (!installation.readServerChoice(&error)) {
        err << error << Qt::endl;
        return 1;
    }
    if (installation.onServer()) {
        err << QStringLiteral("التثبيت الجديد يُكتب في مجلد بيانات: اذكر المجلد بالخيار "
                              "--data-dir، ثم انقله إلى الخادم بالأمر --move-to-server")
            << Qt::endl;
        return 1;
    }
    QVector<School> schools;
    for (const QString &text : schoolTexts) {
        School school;
        if (!newinstall::parseSchool(text, &school, &error)) {
            err << error << Qt::endl;
            return 1;
        }
        schools << school;
    }
    if (!newinstall::create(installation.dataDir(), schools, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("كُتب تثبيت جديد في المجلد %1:")
               .arg(QDir::toNativeSeparators(installation.dataDir()))
        << Qt::endl;
    for (const QString &file : newinstall::filesOf(installation.dataDir(), schools))
        out << QStringLiteral("  ") << QDir::toNativeSeparators(file) << Qt::endl;
    out << QStringLiteral("ليفتح البرنامج عليه: ") << installation.commandLine({}) << Qt::endl;
    return 0;
}

} // namespace newschool
