/*
 * Turns the command line into the options of the sample writer and has it write an installation
 * into the chosen folder. The options are read first, then the folder is checked for an existing
 * installation, and only after that is anything written. The exit code is 0 on success, 2 when the
 * folder is already in use and 1 when writing fails.
 */
#include "core/stores/datadir.h"
#include "tools/samplewriter.h"
#include "core/stores/numbers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

// daily-absence-sample: writes a sample installation of the register into a folder.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes REP3.mdb and school databases with sample data."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("data-dir"),
                                       QStringLiteral("Folder to write (default ~/wardix)."),
                                       QStringLiteral("DIR"), core::stores::defaultDataDir());
    // With 0 the writer makes one school file at the single school's path; with N it makes N
    // files, each under its own code.
    const QCommandLineOption schoolsOption(
        QStringLiteral("schools"), QStringLiteral("Number of schools; 0 for a single school."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption studentsOption(QStringLiteral("students"),
                                            QStringLiteral("Students per school."),
                                            QStringLiteral("N"), QStringLiteral("300"));
    const QCommandLineOption daysOption(QStringLiteral("days"),
                                        QStringLiteral("School days with absences."),
                                        QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption rateOption(QStringLiteral("absent-rate"),
                                        QStringLiteral("Share of students absent per day."),
                                        QStringLiteral("R"), QStringLiteral("0.05"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Random seed."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption forceOption(QStringLiteral("force"),
                                         QStringLiteral("Overwrite an existing installation."));
    parser.addOptions({dirOption, schoolsOption, studentsOption, daysOption, rateOption, seedOption,
                       forceOption});
    // Help and unknown options end the program here, before the folder is looked at.
    parser.process(app);

    const QString dir = parser.value(dirOption);
    // The settings file is the sign of an installation, even for a single school, because the
    // writer makes it in both cases. Other files in the folder do not stop the run.
    if (QFileInfo::exists(core::stores::settingsPath(dir)) && !parser.isSet(forceOption)) {
        std::fprintf(stderr, "%s already holds an installation; use --force to replace it\n",
                     qPrintable(dir));
        return 2;
    }
    sample::Options options;
    // Numbers typed on an Arabic keyboard count as the digits they are.
    const auto number = [&parser](const QCommandLineOption &o) {
        return core::stores::westernDigits(parser.value(o));
    };
    options.schools = number(schoolsOption).toInt();
    options.students = number(studentsOption).toInt();
    options.days = number(daysOption).toInt();
    options.absentRate = number(rateOption).toDouble();
    // The seed decides names, classes and absences, so the same options on the same day give the
    // same school.
    options.seed = number(seedOption).toUInt();
    QString error;
    if (!sample::writeInstallation(dir, options, &error)) {
        std::fprintf(stderr, "daily-absence-sample: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("sample installation written to %s\n", qPrintable(QDir(dir).absolutePath()));
    return 0;
}
