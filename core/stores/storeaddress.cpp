/*
 * Makes store addresses and words them for messages. The factories fill only the fields of their
 * kind, so fields of the other kind stay empty and equality can compare them all. The wording
 * falls back step by step: the school's words when set, else the name that the kind gives, else an
 * empty text for an address of no kind.
 */
#include "core/stores/storeaddress.h"

#include <QDir>
#include <QFileInfo>

namespace core {

StoreAddress StoreAddress::file(const QString &path)
{
    StoreAddress a;
    a.kind = Kind::File;
    a.path = path;
    return a;
}

StoreAddress StoreAddress::server(const QString &conninfo, const QString &schema)
{
    StoreAddress a;
    a.kind = Kind::Server;
    a.conninfo = conninfo;
    a.schema = schema;
    return a;
}

QString StoreAddress::displayName() const
{
    switch (kind) {
    case Kind::File:
        return QFileInfo(path).fileName();
    case Kind::Server:
        return QStringLiteral("%1 على الخادم").arg(schema);
    case Kind::None:
        break;
    }
    return QString();
}

QString StoreAddress::shownName() const
{
    return school.isEmpty() ? displayName() : school;
}

QString StoreAddress::schoolWords(const QString &name, const QString &code)
{
    // Blanks alone count as no name: a name of two spaces with code "12" is worded by its code.
    if (!name.trimmed().isEmpty())
        return QStringLiteral("المدرسة «%1»").arg(name.trimmed());
    if (!code.trimmed().isEmpty())
        return QStringLiteral("المدرسة برمز %1").arg(code.trimmed());
    return QStringLiteral("المدرسة");
}

QString StoreAddress::location() const
{
    return kind == Kind::File ? QDir::toNativeSeparators(path) : displayName();
}

bool StoreAddress::operator==(const StoreAddress &other) const
{
    return kind == other.kind && path == other.path && conninfo == other.conninfo &&
           schema == other.schema;
}

} // namespace core
