/*
 * Reads one student's absence records from a school database opened read-only and turns each into
 * report cells through cellsOf(); open() must succeed before read() is called.
 */
#include "core/report/reportfile.h"

#include "core/stores/schoolstore.h"
#include "core/stores/store.h"

#include <QDir>

namespace core::report {

ReportFile::ReportFile() : m_store(std::make_unique<Store>()) {}

// Defined here because the header only declares Store, and unique_ptr needs the full type to
// delete it.
ReportFile::~ReportFile() = default;

bool ReportFile::open(const QString &schoolDbPath, QString *error)
{
    QString storeWords;
    if (!m_store->open(schoolDbPath, Store::Mode::ReadOnly, &storeWords)) {
        *error = QStringLiteral("تعذر فتح قاعدة بيانات المدرسة %1\n%2")
                     .arg(QDir::toNativeSeparators(schoolDbPath), storeWords);
        return false;
    }
    return true;
}

bool ReportFile::read(const QString &number, int termFilter, QVector<Cells> *rows, QString *error)
{
    // Cleared first and filled only after the whole read succeeded, so a failure leaves no rows of
    // an earlier student.
    rows->clear();
    QVector<schooldb::ReportRecord> records;
    if (!schooldb::readReport(*m_store, number, termFilter, &records, error))
        return false;
    rows->reserve(records.size());
    for (const schooldb::ReportRecord &r : records)
        rows->append(cellsOf(r));
    return true;
}

} // namespace core::report
