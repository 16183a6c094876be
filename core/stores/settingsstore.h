#pragma once

#include <QString>
#include <QVector>

namespace core {

class Store;

struct School
{
    QString name; // mar1
    QString code; // code, exactly as stored
};

// All rows of MAR1 in the order the store returns them. An empty result means a
// single-school installation. False (with error) when the table or a field is
// missing or a name or code is Null.
bool readSchools(Store &settings, QVector<School> *schools, QString *error);

} // namespace core
