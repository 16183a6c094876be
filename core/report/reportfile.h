#pragma once

#include "core/report/reportrows.h"

#include <QString>
#include <QVector>

#include <memory>

namespace core {

class Store;

namespace report {

// A school database opened read-only for one student's report, apart from any
// register: for a report of a given address and roster.
class ReportFile
{
public:
    ReportFile();
    ~ReportFile();
    ReportFile(const ReportFile &) = delete;
    ReportFile &operator=(const ReportFile &) = delete;

    // Opens the school database at the address (a file path or a server address).
    // False with an Arabic message naming it when it cannot be opened.
    bool open(const QString &schoolDbPath, QString *error);

    // The rows of the student (term filter 0: both terms, 1 or 2: that term) as the
    // report's texts; false when they cannot be read (rows is then empty).
    bool read(const QString &number, int termFilter, QVector<Cells> *rows, QString *error);

private:
    std::unique_ptr<Store> m_store;
};

} // namespace report

} // namespace core
