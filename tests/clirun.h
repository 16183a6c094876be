#pragma once

#include "fixture.h"

#include "cli/actions.h"
#include "core/installation/installation.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

// A command line run in the test's process, as the program runs it, with what it wrote.
struct Run
{
    int code = -1;
    QString out, err;
};

// The command line on the installation in dir, on the test server when onServer.
inline Run runCli(const QString &dir, bool onServer, const QStringList &arguments)
{
    core::Installation installation(dir);
    if (onServer)
        installation.useServer(fixture::serverConnInfo());
    Run run;
    QTextStream o(&run.out), e(&run.err);
    run.code = cli::run(arguments, installation, o, e);
    o.flush();
    e.flush();
    return run;
}
