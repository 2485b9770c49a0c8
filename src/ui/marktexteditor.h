#pragma once

#include <QPlainTextEdit>

// The field a text mark is typed in, over the mark on the canvas. Return ends the typing,
// Shift+Return starts a new line, Escape gives up; leaving the field ends the typing too. The
// field grows with its widest line and its number of lines.
class MarkTextEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    // Set in `font`, at least `minimumWidth` points wide.
    MarkTextEditor(const QFont &font, double minimumWidth, QWidget *parent = nullptr);

    // The text, lines split by line feeds.
    [[nodiscard]] QString text() const { return toPlainText(); }
    void setText(const QString &text) { setPlainText(text); }
    // The selected part, lines split by line feeds.
    [[nodiscard]] QString selectedText() const;

Q_SIGNALS:
    // Return was pressed, or the field lost the focus.
    void finished();
    // Escape was pressed.
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void fit();

    double m_minimumWidth;
};
