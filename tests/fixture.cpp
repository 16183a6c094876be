#include "fixture.h"

#include "startup/datadir.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace fixture {

sample::Row grade(const QString &name, const QVariant &code)
{
    return {{QStringLiteral("safname"), name}, {QStringLiteral("alsaf"), code}};
}

sample::Row schoolClass(const QVariant &grade, const QVariant &number, const QString &name)
{
    return {{QStringLiteral("alsaf"), grade},
            {QStringLiteral("mosalsalf"), number},
            {QStringLiteral("faslname"), name}};
}

sample::Row student(const QVariant &grade, const QVariant &klass, const QVariant &name1,
                    const QVariant &name2, const QVariant &name3, const QVariant &name4,
                    const QVariant &number)
{
    return {{QStringLiteral("alsaf"), grade},   {QStringLiteral("alfasel"), klass},
            {QStringLiteral("name1"), name1},   {QStringLiteral("name2"), name2},
            {QStringLiteral("name3"), name3},   {QStringLiteral("name4"), name4},
            {QStringLiteral("numberh"), number}};
}

sample::Row studentNamed(const QVariant &grade, const QVariant &klass, const QString &fullName,
                         const QString &number)
{
    const QStringList p = fullName.split(QLatin1Char(' '));
    return student(grade, klass, p.value(0), p.value(1), p.value(2), p.value(3), number);
}

sample::Row absence(const QVariant &number, const QVariant &serial, const QVariant &day,
                    const QVariant &month, const QVariant &year, const sample::Row &more)
{
    sample::Row r = {{QStringLiteral("numberh"), number},
                     {QStringLiteral("mosalsal"), serial},
                     {QStringLiteral("date1_d"), day},
                     {QStringLiteral("date1_m"), month},
                     {QStringLiteral("date1_y"), year}};
    r += more;
    return r;
}

sample::Row week(const QVariant &id, const QVariant &startY, const QVariant &startM,
                 const QVariant &startD, const QVariant &endY, const QVariant &endM,
                 const QVariant &endD, const QVariant &termId, const QVariant &weekImport)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("start_y"), startY},
            {QStringLiteral("start_m"), startM},
            {QStringLiteral("start_d"), startD},
            {QStringLiteral("end_y"), endY},
            {QStringLiteral("end_m"), endM},
            {QStringLiteral("end_d"), endD},
            {QStringLiteral("term_id"), termId},
            {QStringLiteral("week_import"), weekImport}};
}

sample::SchoolData basicSchool()
{
    sample::SchoolData d;
    d.grades = {grade(QStringLiteral("الأول"), 1), grade(QStringLiteral("الثاني"), 2),
                grade(QStringLiteral("الثالث"), 3)};
    d.classes = {schoolClass(1, 1, QStringLiteral("أ")), schoolClass(1, 2, QStringLiteral("ب")),
                 schoolClass(2, 1, QStringLiteral("ج"))};
    return d;
}

Installation::Installation()
{
    if (!m_dir.isValid())
        qWarning() << "fixture: no temporary folder" << m_dir.errorString();
}

bool Installation::write(const QVector<School> &schools,
                         const QVector<sample::SchoolData> &schoolData)
{
    QString error;
    bool ok = sample::writeSettings(datadir::settingsPath(dir()), schools, &error);
    if (schools.isEmpty()) {
        ok = ok && sample::writeSchool(singleSchoolPath(), schoolData.value(0), &error);
    } else {
        for (int i = 0; ok && i < schools.size() && i < schoolData.size(); ++i)
            ok = sample::writeSchool(datadir::schoolPath(dir(), schools.at(i).code),
                                     schoolData.at(i), &error);
    }
    if (!ok)
        qWarning() << "fixture:" << error;
    return ok;
}

QString Installation::singleSchoolPath() const
{
    return datadir::singleSchoolPath(dir());
}

QVector<QVariantMap> query(const QString &path, const QString &sql)
{
    static QAtomicInt counter;
    const QString name = QStringLiteral("fixture-query-%1").arg(counter.fetchAndAddRelaxed(1));
    QVector<QVariantMap> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next()) {
                    QVariantMap row;
                    const QSqlRecord rec = q.record();
                    for (int i = 0; i < rec.count(); ++i)
                        row.insert(rec.fieldName(i), q.value(i));
                    rows.append(row);
                }
            } else {
                qWarning() << "fixture query failed:" << sql;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace fixture
