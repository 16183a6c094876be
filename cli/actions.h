#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace core {
class Installation;
class Register;
class SchoolStore;
} // namespace core
class QCommandLineParser;
class QTextStream;

// The actions of the command line that write or print and quit, without a window (also
// on a server without a screen). One table: main() takes from it which arguments start
// an action, the options each action accepts, what it opens and what it runs; the
// options' texts (--help, the manual page) come from commandline's table. A new action
// is one row here, its options' texts there, and its check and run in a unit of cli/.
namespace cli {

struct Action;

// What the table opens for an action before running it, once, on the school that
// --school names (the only school, or the first of the list, without it).
enum class Opens {
    Nothing,         // the action works on the installation itself
    SchoolToRead,    // the school's store, for reading only
    SchoolToWrite,   // the school's store, passed the checks of its opening, to write in
    RegisterToRead,  // the register on the school, as the window's, reading only
    RegisterToWrite, // the register on the school, its whole-file check waited for
};

// What an action is run with: the installation main() built from --data-dir and
// --server, the value of the action's own option, the values of its other options that
// were given, what the table opened for it, and where its messages go. An action reads only the
// options its row declares: asking for another (a name mistyped) is a programming error and ends
// the program, so that it never reads as an option that was not given.
struct Invocation
{
    const Action &action;
    core::Installation &installation;
    QString value;
    QHash<QString, QString> options;
    QTextStream &out;
    QTextStream &err;
    // Every value of an option given more than once (--school of --new-installation).
    QHash<QString, QStringList> lists = {};
    // What the row's opens asked for: the school's store, or the register on it; null
    // for what was not asked.
    core::SchoolStore *school = nullptr;
    core::Register *reg = nullptr;
    // The arguments that are no option, in their order (the span of --notice).
    QStringList positional = {};

    // The value of an option of the action; empty when it was not given.
    QString option(const char *name) const;
    // Every value of an option, in the order given; empty when it was not given.
    QStringList values(const char *name) const;
    // Whether the option (a switch, or one with a value) was given.
    bool has(const char *name) const;

private:
    QString declared(const char *name) const;
};

struct Action
{
    QString name;        // its option: --name VALUE runs it
    QStringList options; // the other options it takes (--data-dir and --server: every action)
    Opens opens;
    int (*run)(const Invocation &invocation); // the exit code: 0 done, 1 after a message
    // The arguments checked before anything is opened: empty when the action can run,
    // else the Arabic message that says what to change. Null: nothing to check first.
    QString (*check)(const Invocation &invocation) = nullptr;
    // A switch of the action that makes a writing action only read (--dry-run).
    const char *onlyReadsWith = nullptr;
};

// Every action, in the order the message that asks for one names them.
const std::vector<Action> &actions();

// True when any argument is an action's option or an option only actions take: such a
// command line gets the actions' messages, never a window.
bool asksForAction(const QStringList &arguments);

// Adds the options of every action to the parser.
void addOptions(QCommandLineParser *parser);

// Runs the one action the parsed command line asks for on the installation; refuses
// none or several actions, and an option that the action does not take.
int run(const QCommandLineParser &parser, core::Installation &installation, QTextStream &out,
        QTextStream &err);

// The same for a command line without the program's name: what the tests and a script
// run through the table, as the program would.
int run(const QStringList &arguments, core::Installation &installation, QTextStream &out,
        QTextStream &err);

} // namespace cli
