#pragma once

#include <QString>

namespace core {

class Store;

// The school's name and education office, printed at the top of every page. They are
// kept in a table of the register's own in the school database, register_school (one
// row: name, office), created by the first write; a school without the table has none.
namespace stores {

struct SchoolHeading
{
    QString name;
    QString office; // may be empty
    bool isEmpty() const { return name.isEmpty() && office.isEmpty(); }
};

// The table's name, for messages and for moving a school to a server.
QString schoolHeadingTable();

// The heading kept in the store; empty when the table or its row does not exist.
bool readSchoolHeading(Store &store, SchoolHeading *heading, QString *error);

// Keeps heading as the table's only row (the name trimmed, which must not be empty),
// creating the table when missing, all in one transaction. The table is looked for
// before it is created: a server's desk may write the table without the right to create
// tables.
bool writeSchoolHeading(Store &store, const SchoolHeading &heading, QString *error);

} // namespace stores

} // namespace core
