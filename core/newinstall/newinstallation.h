#pragma once

#include "core/stores/settingsstore.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace core {

// A new, empty installation of the register for a school that never had one: REP3.mdb
// with MAR1 listing the schools (none: a single school), and one school database per
// school with the tables, columns and indexes the register reads and writes, and the
// log of changes. Grades, classes, students and the week calendar are filled later.
namespace newinstall {

// The statements that make a school database's tables (grades, classes, students,
// absences, the week calendar) with the column types the register's queries rely on,
// then the register's indexes. Files of older versions have no week_import column.
QStringList schoolTableStatements(bool weekImportColumn);

// The files a new installation of these schools writes into dir: REP3.mdb, then
// maTIBR.mdb for a single school or m<code>TIBR.mdb for each school.
QStringList filesOf(const QString &dir, const QVector<School> &schools);

// Reads "CODE:NAME" (the code before the first colon). False with an Arabic message
// when the code or the name is empty, or the code cannot name a file.
bool parseSchool(const QString &text, School *school, QString *error);

// Makes the folder when it is missing and writes the files. Refuses, writing nothing,
// when any of the files is already there (nothing is ever overwritten), when two
// schools share a code, or a code cannot name a file. When a file cannot be written,
// the files written before it are removed again. False with an Arabic message.
bool create(const QString &dir, const QVector<School> &schools, QString *error);

// Writes REP3.mdb listing no school, for a folder that holds a single school's file
// without it (Access files converted without their settings file). Refuses, writing
// nothing, when REP3.mdb is there or maTIBR.mdb is not. False with an Arabic message.
bool createSingleSchoolSettings(const QString &dir, QString *error);

} // namespace newinstall

} // namespace core
