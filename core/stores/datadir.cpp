/*
 * Builds the paths and schema names of a data folder, reads the server's connection line, and sets
 * group access on files. The path builders go through withSeparator, so a folder may be given with
 * or without its final separator. A school's code is put into its path and schema name as it
 * stands; isSafeSchoolCode is a separate test that the caller has to make. The mode and group
 * functions act only on Unix and report no failure. The last functions put together a command line
 * that can be pasted into a shell.
 */
#include "core/stores/datadir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace core {

namespace stores {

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
    // Either slash counts as an ending on every platform, so a path typed with the other kind does
    // not get a second one.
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

QString schoolPath(const QString &dataDir, const QString &code)
{
    return withSeparator(dataDir) + QStringLiteral("m") + code + QStringLiteral("TIBR.mdb");
}

QString settingsSchema()
{
    return QStringLiteral("REP3");
}

QString singleSchoolSchema()
{
    return QStringLiteral("maTIBR");
}

QString schoolSchema(const QString &code)
{
    return QStringLiteral("m") + code + QStringLiteral("TIBR");
}

QString serverSettingsPath(const QString &dataDir)
{
    return withSeparator(dataDir) + QStringLiteral("server.conf");
}

// A missing file is no error: the result is true with conninfo empty, so a caller must look at
// both. A file holding only blank lines and # lines does fail, and otherwise the first remaining
// line is taken whole and the rest ignored.
bool readServerSettings(const QString &dataDir, QString *conninfo, QString *error)
{
    conninfo->clear();
    const QString path = serverSettingsPath(dataDir);
    if (!QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("تعذرت قراءة الملف %1\n%2")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        *conninfo = line;
        return true;
    }
    *error = QStringLiteral("الملف %1 لا يسمي خادماً").arg(QDir::toNativeSeparators(path));
    return false;
}

bool isSafeSchoolCode(const QString &code)
{
    if (code.contains(QLatin1Char('/')) || code.contains(QLatin1Char('\\')) ||
        code.contains(QLatin1Char(':')) || code.contains(QStringLiteral("..")))
        return false;
    // Format characters include invisible direction marks, with which two different codes could
    // look the same on screen. An empty code passes this test.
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

void shareWithFolder(const QString &path)
{
#ifdef Q_OS_UNIX
    // A folder's path may end with a separator: its parent is the folder above it.
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QByteArray own = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat made, shared;
    if (::stat(own.constData(), &made) != 0 || ::stat(folder.constData(), &shared) != 0)
        return;
    // Only a folder that hands its group on (setgid) and lets the group write counts as shared; in
    // other folders the file keeps its mode and group.
    if (!(shared.st_mode & S_ISGID) || !(shared.st_mode & S_IWGRP))
        return;
    // Bits are only added: a file with 0644 becomes 0664, and a folder with 0755 becomes 02775, so
    // that what is made inside it inherits the group as well.
    mode_t mode = made.st_mode | S_IRGRP | S_IWGRP;
    if (S_ISDIR(made.st_mode))
        mode |= S_IXGRP | S_ISGID;
    // An account can give its file only a group it belongs to; the folder's group is one.
    if (made.st_gid != shared.st_gid && ::chown(own.constData(), uid_t(-1), shared.st_gid) != 0)
        return;
    if ((mode & 07777) != (made.st_mode & 07777))
        ::chmod(own.constData(), mode & 07777);
#else
    Q_UNUSED(path);
#endif
}

// The group is set before the mode, because changing a file's group can clear its setuid and
// setgid bits.
void takeModeAndGroup(const QString &path, const QString &model)
{
#ifdef Q_OS_UNIX
    const QByteArray own = QFile::encodeName(path);
    struct stat was;
    if (::stat(QFile::encodeName(model).constData(), &was) != 0)
        return;
    // A group this account does not belong to cannot be given: the mode is kept then.
    if (::chown(own.constData(), uid_t(-1), was.st_gid) != 0 && errno != EPERM)
        return;
    ::chmod(own.constData(), was.st_mode & 07777);
#else
    Q_UNUSED(path);
    Q_UNUSED(model);
#endif
}

} // namespace stores

namespace stores {

namespace {

QString shellQuoted(const QString &word)
{
    if (word.isEmpty())
        return QStringLiteral("''");
    bool plain = true;
    for (const QChar c : word) {
        // Letters of any script count as plain. A backslash does not, so a Windows path gets
        // quoted.
        if (!(c.isLetterOrNumber() || QStringLiteral("-_./=:,+@%").contains(c)))
            plain = false;
    }
    if (plain)
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each quote closes them, adds an escaped
    // quote and opens them again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString commandLine(const QStringList &arguments)
{
    QStringList words{QStringLiteral("daily-absence")};
    for (const QString &a : arguments)
        words << shellQuoted(a);
    return words.join(QLatin1Char(' '));
}

QStringList dataDirArguments(const QString &dataDir)
{
    // The path is made absolute so that the command works from any current folder; absolutePath
    // drops the final separator, which is then put back.
    return {QStringLiteral("--data-dir"),
            QDir::toNativeSeparators(withSeparator(QDir(dataDir).absolutePath()))};
}

} // namespace stores

} // namespace core
