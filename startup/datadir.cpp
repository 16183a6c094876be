/*
 * Builds the data folder's path and the full names of the database files in it by joining strings,
 * without touching the disk; the one disk check is regularFileExists(). The path builders pass the
 * folder through withSeparator(), so callers may give it with or without a final separator.
 */
#include "startup/datadir.h"

#include <QDir>
#include <QFileInfo>

namespace datadir {

QString defaultDataDir()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\wardix\\");
#else
    return withSeparator(QDir::homePath() + QStringLiteral("/wardix"));
#endif
}

QString withSeparator(const QString &dir)
{
    if (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')))
        return dir;
    return dir + QDir::separator();
}

QString settingsPath(const QString &dataDir)
{
    return withSeparator(dataDir) + QStringLiteral("REP3.mdb");
}

QString singleSchoolPath(const QString &dataDir)
{
    return withSeparator(dataDir) + QStringLiteral("maTIBR.mdb");
}

// With "/srv/w" and code "12" this gives "/srv/w/m12TIBR.mdb". The code goes in unchecked, so
// isSafeSchoolCode() has to be asked first.
QString schoolPath(const QString &dataDir, const QString &code)
{
    return withSeparator(dataDir) + QStringLiteral("m") + code + QStringLiteral("TIBR.mdb");
}

bool isSafeSchoolCode(const QString &code)
{
    if (code.contains(QLatin1Char('/')) || code.contains(QLatin1Char('\\')) ||
        code.contains(QLatin1Char(':')) || code.contains(QStringLiteral("..")))
        return false;
    // Format characters are invisible, so two codes that look alike could otherwise name different
    // files.
    for (const QChar c : code) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

bool regularFileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isHidden();
}

} // namespace datadir
