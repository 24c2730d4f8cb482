/*
 * Checks that a server answer fetched by id holds the record asked for, logs each refusal with its
 * operation, and maps the fault to the text a member reads.
 */
#include "AnswerId.h"

#include "app/AppCore.h"

AnswerFault CheckAnswerFor(const XmlNode &record, const QString &idElement, const QString &askedId,
                           const QString &operation)
{
    // Without an installed application the fault is still returned, only unlogged.
    AppCore *app = theAppIfAny();
    if (record.IsNull()) {
        if (app)
            app->WriteLog(QStringLiteral("the answer holds no record for \"%1\"; refused").arg(askedId), operation, 1);
        return AnswerFault::Missing;
    }
    const XmlNode id = record.Select(idElement);
    if (id.IsNull())
        return AnswerFault::None;
    // Whitespace around the answered id is dropped but case counts: " 42 " matches "42", while
    // "ab" does not match "AB".
    const QString answered = id.Text().trimmed();
    if (answered == askedId)
        return AnswerFault::None;
    // Only the answered id is shortened, through CutToChars to 100, before it is logged.
    if (app)
        app->WriteLog(QStringLiteral("the answer names %1 \"%2\", not the \"%3\" asked for; refused")
                          .arg(idElement, CutToChars(answered, 100), askedId),
                      operation, 1);
    return AnswerFault::Another;
}

bool AnswerIsFor(const XmlNode &record, const QString &idElement, const QString &askedId, const QString &operation)
{
    return CheckAnswerFor(record, idElement, askedId, operation) == AnswerFault::None;
}

QString AnotherRecordText(const QString &recordWord)
{
    return QStringLiteral("The server answered with another %1's information. Nothing was changed; please try again.")
        .arg(recordWord);
}

QString MissingRecordText(const QString &recordWord)
{
    return QStringLiteral("The server's answer holds no %1 information. Nothing was changed; please try again.")
        .arg(recordWord);
}

QString AnswerFaultText(AnswerFault fault, const QString &recordWord)
{
    switch (fault) {
    case AnswerFault::Missing: return MissingRecordText(recordWord);
    case AnswerFault::Another: return AnotherRecordText(recordWord);
    // None, like any value outside the three, falls through to the empty string.
    case AnswerFault::None: break;
    }
    return {};
}
