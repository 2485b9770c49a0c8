/*
 * Builds marks with fixed colour and width, so tests state only what matters to them. Each gets a
 * fresh id, so two marks built alike still compare unequal.
 */
#pragma once

#include "document/mark.h"

// Small mark builders for the document tests.
inline Mark makeMark(Tool tool, QPointF a, QPointF b)
{
    Mark m;
    m.id = QUuid::createUuid();
    m.tool = tool;
    m.a = a;
    m.b = b;
    m.colorHex = QStringLiteral("FF2D2D");
    m.width = 6;
    if (tool == Tool::pen)
        m.points = { a, b };
    return m;
}

inline Mark textMark(const QString &text)
{
    Mark m = makeMark(Tool::text, { 10, 10 }, { 10, 10 });
    m.text = text;
    return m;
}

inline Mark stepMark(qint64 number = 0)
{
    Mark m = makeMark(Tool::step, { 20, 20 }, { 20, 20 });
    m.number = number;
    return m;
}
