#pragma once

#include <QCommandLineOption>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

namespace core::stores {
struct CodedName;
}

namespace cli {

// The command line of daily-absence: one table of its options with their texts in
// English and Arabic, from which --help is written and main() takes its options.
// A new option is one row of the table, then used in main() through option().

struct OptionText
{
    QStringList names; // the long name first, then any one-letter name
    QString valueName; // empty for a switch
    QString english;
    QString arabic;
    // The value is a number, a date or a code: typed on an Arabic keyboard its digits are
    // Arabic, and they count as the digits they are.
    bool number = false;
};

// Every option, in the order --help lists them.
const std::vector<OptionText> &options();

// The option of that name from the table, with its description in the language of
// the texts. A name the table does not hold is a programming error and ends the program.
QCommandLineOption option(const QString &name, const QString &defaultValue = QString());

// Whether the option of that name takes a number, a date or a code (OptionText::number).
bool takesNumber(const QString &name);

// Whether the texts are Arabic: the language of the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty is Arabic ("ar", "ar_SA.UTF-8", "ar_EG@...").
bool arabicTexts(const QString &lcAll, const QString &lcMessages, const QString &lang);
// The same, from the environment.
bool arabicTexts();

// The text of --help, ending with a newline.
QString helpText(bool arabic);
// The text of --version: the program's name and version, ending with a newline.
QString versionText(bool arabic);

enum class Request { Run, Help, Version };

// What the arguments (the program's name first) ask for: the help when they hold -h or
// --help, else the version when they hold -v or --version, else to run. Options of the
// window system such as -platform or -reverse are read as whole words.
Request request(const QStringList &arguments);

// When the arguments ask for the help (-h, --help) or the version (-v, --version),
// prints it on standard output in the language of the texts and returns true; main()
// then ends. It runs before any window is opened, so it needs no display.
bool printHelpOrVersion(int argc, char *argv[]);

// The grades or classes a refused --grade or --class could have named, for its message:
// "؛ صفوف المدرسة: 1 الأول، 2 الثاني" with what (here "صفوف المدرسة"), or
// "؛ صفوف المدرسة: لا شيء" when there are none.
QString choicesText(const QString &what, const QVector<core::stores::CodedName> &choices);

} // namespace cli
