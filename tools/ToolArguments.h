#pragma once

// The tools' one rule for their command lines, answered before anything is
// written: --help (also -help, -h) prints the usage and ends with 0; an
// option the tool does not know, an option without its value, or other
// arguments than the tool takes end with 2 and a clear error.

#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

// `positional`: the name of the one argument the tool takes (empty: none).
// -1: the tool runs.
inline int AnswerToolArguments(QCommandLineParser &parser, const QStringList &arguments, const QString &positional)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    if (!positional.isEmpty())
        parser.addPositionalArgument(positional, QStringLiteral("The folder to prepare."));
    const QString program = QFileInfo(arguments.value(0)).fileName();
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    QString error;
    const QStringList given = parser.positionalArguments();
    if (!parsed) {
        error = parser.errorText();
        if (error.endsWith(u'.'))
            error.chop(1);
    } else if (given.size() > (positional.isEmpty() ? 0 : 1)) {
        error = QStringLiteral("unexpected argument \"%1\"").arg(given.value(positional.isEmpty() ? 0 : 1));
    } else if (!positional.isEmpty() && given.isEmpty()) {
        error = QStringLiteral("%1 is missing").arg(positional);
    }
    if (error.isEmpty())
        return -1;
    std::fprintf(stderr, "%s: %s; see %s --help\n", qPrintable(program), qPrintable(error), qPrintable(program));
    return 2;
}
