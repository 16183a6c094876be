#pragma once

#include "tools/samplewriter.h"

#include <QTemporaryDir>
#include <QVariantMap>

// Small installations for tests, written into a temporary folder.
namespace fixture {

sample::Row grade(const QString &name, const QVariant &code);
sample::Row schoolClass(const QVariant &grade, const QVariant &number, const QString &name);
sample::Row student(const QVariant &grade, const QVariant &klass, const QVariant &name1,
                    const QVariant &name2, const QVariant &name3, const QVariant &name4,
                    const QVariant &number);
// A student from a full name of four words joined by single spaces.
sample::Row studentNamed(const QVariant &grade, const QVariant &klass, const QString &fullName,
                         const QString &number);
// An absence row with the fields recording writes; the details default to Null.
sample::Row absence(const QVariant &number, const QVariant &serial, const QVariant &day,
                    const QVariant &month, const QVariant &year,
                    const sample::Row &more = sample::Row());
sample::Row week(const QVariant &id, const QVariant &startY, const QVariant &startM,
                 const QVariant &startD, const QVariant &endY, const QVariant &endM,
                 const QVariant &endD, const QVariant &termId, const QVariant &weekImport);

// One grade "الأول" (code 1) with classes 1 and 2, a grade "الثاني" (code 2) with one
// class, and a grade "الثالث" (code 3) with no class.
sample::SchoolData basicSchool();

class Installation
{
public:
    Installation();
    QString dir() const { return m_dir.path() + QLatin1Char('/'); }
    // Writes REP3.mdb with the schools (none: single school) and each school's
    // database; for a single school, schoolData must hold one entry.
    bool write(const QVector<School> &schools, const QVector<sample::SchoolData> &schoolData);
    bool writeSingle(const sample::SchoolData &data) { return write({}, {data}); }
    QString singleSchoolPath() const;

private:
    QTemporaryDir m_dir;
};

// The rows of a query on a database file, each as field -> value.
QVector<QVariantMap> query(const QString &path, const QString &sql);

} // namespace fixture
