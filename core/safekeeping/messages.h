#pragma once

#include <QString>

namespace core {

struct StoreAddress;

// Messages a school can act on: what could not be done and in which file, what to do
// next, and the store's own words on the last line for whoever mends the file.
namespace safekeeping {

enum class Trouble { Other, Busy, DiskFull, ReadOnly, Damaged, Missing };

// What the store's words say went wrong.
Trouble troubleOf(const QString &storeWords);

// The next step for a trouble, naming the file; for a damaged file the newest good
// backup of dataDir and the command that puts it back. Empty for Other.
QString nextStep(Trouble trouble, const QString &path, const QString &dataDir);
// The same for a store: a school's is named as its users know it (StoreAddress::school).
QString nextStep(Trouble trouble, const StoreAddress &store, const QString &dataDir);

// what (with %1 for the store's shown name, after "ملف" or "في"), then the next step when the
// store's words show a known trouble, then the store's words.
QString failure(const QString &what, const StoreAddress &store, const QString &storeWords,
                const QString &dataDir);
// The same for a database file.
QString failure(const QString &what, const QString &path, const QString &storeWords,
                const QString &dataDir);

} // namespace safekeeping

} // namespace core
