/*
 * Provides a frameless-scrolling text field that resizes itself to its contents and reports how
 * the typing ended. Every text change runs fit(), while Return, Escape and loss of focus are
 * turned into the two signals; closing the field is left to whoever receives them.
 */
#include "ui/marktexteditor.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

MarkTextEditor::MarkTextEditor(const QFont &font, double minimumWidth, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_minimumWidth(minimumWidth)
{
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus on instead of inserting a character, and so ends the typing through
    // focusOutEvent().
    setTabChangesFocus(true);
    document()->setDocumentMargin(2);
    connect(this, &QPlainTextEdit::textChanged, this, &MarkTextEditor::fit);
    fit();
}

QString MarkTextEditor::selectedText() const
{
    // QTextCursor separates paragraphs with U+2029 rather than a line feed, so the separators are
    // replaced.
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void MarkTextEditor::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ShiftModifier) {
            insertPlainText(QStringLiteral("\n"));
        } else {
            Q_EMIT finished();
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        Q_EMIT cancelled();
        event->accept();
        return;
    default:
        QPlainTextEdit::keyPressEvent(event);
    }
}

// finished() can come after an earlier finished() or cancelled() if the field loses the focus
// later, so receivers have to cope with both.
void MarkTextEditor::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A menu or a tooltip taking the keyboard for a moment is no end of the typing.
    if (event->reason() != Qt::PopupFocusReason)
        Q_EMIT finished();
}

// With a widest line of 80, a document margin of 2, a frame of 1 and an average character of 7,
// the width is 80 + 4 + 2 + 14 = 100, unless the minimum is larger. The two spare characters leave
// room for the cursor and the next letter.
void MarkTextEditor::fit()
{
    const QFontMetricsF metrics(font());
    double widest = 0;
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        widest = std::max(widest, metrics.horizontalAdvance(block.text()));
        ++lines;
    }
    const QMargins frame = contentsMargins();
    const double margin = 2 * document()->documentMargin();
    const double width = std::max(m_minimumWidth,
        widest + margin + frame.left() + frame.right() + metrics.averageCharWidth() * 2);
    const double height
        = std::max(1, lines) * metrics.lineSpacing() + margin + frame.top() + frame.bottom() + 2;
    resize(int(std::ceil(width)), int(std::ceil(height)));
    // The first line stays in view: no scrolling inside a field that fits its text.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}
