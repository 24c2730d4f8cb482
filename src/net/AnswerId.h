#pragma once

#include "XmlUtil.h"

#include <QString>

// A record fetched by its id ("getQuery", "getOrder", ...) must be in the
// answer and be the one asked for: an answer naming another id would be
// stored on the wrong record, and one without the record would be stored as
// an empty one.
enum class AnswerFault { None, Missing, Another };

// Missing when `record` is null, Another when its `idElement` child names an
// id other than `askedId`; a record naming no id is taken as the one asked
// for. A fault is logged with the operation.
AnswerFault CheckAnswerFor(const XmlNode &record, const QString &idElement, const QString &askedId,
                           const QString &operation);
// True when CheckAnswerFor finds no fault.
bool AnswerIsFor(const XmlNode &record, const QString &idElement, const QString &askedId, const QString &operation);

// What a member reads when an answer was refused for naming another record.
QString AnotherRecordText(const QString &recordWord);
// What a member reads when an answer lacked the record asked for.
QString MissingRecordText(const QString &recordWord);
// The text for a fault (empty for None).
QString AnswerFaultText(AnswerFault fault, const QString &recordWord);
