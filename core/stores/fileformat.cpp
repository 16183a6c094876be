/*
 * Tells a database file's format from its first 21 bytes and words the refusal for the formats a
 * store cannot open. detectFormat gives the format, and refusalText turns it into a message, with
 * the conversion command for old Access files.
 */
#include "core/stores/fileformat.h"

#include "core/stores/datadir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace core::stores {

FileFormat detectFormat(const QString &path)
{
    const QFileInfo info(path);
    // A folder, or a file that cannot be opened for reading, is reported as Missing too.
    if (!info.exists() || !info.isFile())
        return FileFormat::Missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileFormat::Missing;
    // 0x15 is 21 bytes: 4 of signature, 16 of engine name and the version byte at offset 0x14 (4 +
    // 16).
    const QByteArray head = file.read(0x15);
    if (head.isEmpty())
        return FileFormat::Empty;
    // The closing zero byte is part of the comparison, 16 bytes in all, so a text that merely
    // begins with these words does not match.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return FileFormat::Sqlite;
    // A Jet or ACE file starts with the bytes 00 01 00 00 and its engine's name; the
    // byte at 0x14 is the Jet version.
    const QByteArray magic = QByteArrayLiteral("\x00\x01\x00\x00");
    // The full length is required before head.at(0x14) is read; a shorter file would put that
    // index out of range.
    if (head.size() == 0x15 && head.startsWith(magic)) {
        const QByteArray name = head.mid(4, 16);
        if (name == QByteArrayLiteral("Standard ACE DB\0"))
            return FileFormat::Ace;
        if (name == QByteArrayLiteral("Standard Jet DB\0")) {
            switch (head.at(0x14)) {
            case 0:
                return FileFormat::Jet3;
            case 1:
                return FileFormat::Jet4;
            default:
                return FileFormat::Ace; // a Jet name with a later engine's version
            }
        }
    }
    return FileFormat::Unknown;
}

QString refusalText(FileFormat format, const QString &path)
{
    const QString name = QDir::toNativeSeparators(path);
    switch (format) {
    case FileFormat::Missing:
        return QStringLiteral("هذا الملف غير موجود %1").arg(name);
    case FileFormat::Jet3:
    case FileFormat::Jet4: {
        // Converted in place, in the folder that holds it.
        const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
        // Both values go into one arg call, so a %2 inside the file's path is not taken for a
        // placeholder.
        return QStringLiteral("الملف %1 بصيغة Access القديمة ولا يفتحه البرنامج مباشرة. حوّل "
                              "مجلده مرة واحدة بالأمر:\n%2")
            .arg(name, stores::commandLine(QStringList{QStringLiteral("--import-access"), folder} +
                                           stores::dataDirArguments(folder)));
    }
    case FileFormat::Ace:
        return QStringLiteral(
                   "الملف %1 بصيغة Access 2007 أو أحدث (ACE)، ولا يحوّلها البرنامج. "
                   "احفظه من Access بصيغة Access 2000-2003 (‎.mdb) ثم حوّله")
            .arg(name);
    case FileFormat::Unknown:
        return QStringLiteral("الملف %1 ليس قاعدة بيانات SQLite ولا Access").arg(name);
    case FileFormat::Empty:
    case FileFormat::Sqlite:
        break;
    }
    return QString();
}

} // namespace core::stores
