/*
 * Steps a size by arrows or by typed digits and reports a change made by the user through
 * stepped(). Typed digits wait in m_typed, shown but not yet the value, until takeTyped() clamps
 * them and makes them m_value. setValue() stores and shows without a signal, so an owner can set
 * the value from its own state without hearing it back.
 */
#include "ui/sizestepper.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

SizeStepper::SizeStepper(QWidget *parent)
    : QAbstractSpinBox(parent)
{
    // The field only displays the label; digits reach m_typed through keyPressEvent() instead.
    // stepEnabled() is overridden because the base class offers no steps on a read-only box.
    setReadOnly(true);
    setAccelerated(false);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);
    lineEdit()->setText(label(m_value));
}

QString SizeStepper::label(double value)
{
    // Truncation shows 5.9 as "Size 5". An infinite or NaN value shows 0, as converting it to an
    // integer is undefined.
    const double whole = std::isfinite(value) ? std::trunc(value) : 0;
    return tr("Size %1").arg(static_cast<long long>(whole));
}

void SizeStepper::setValue(double value)
{
    m_value = value;
    lineEdit()->setText(label(value));
    update(); // the arrows' enabled state follows the value
}

void SizeStepper::stepBy(int steps)
{
    if (steps == 0)
        return;
    const double from = std::isfinite(m_value) ? m_value : minimum;
    // 29.5 plus 1 stops at 30; a step up at 30 changes nothing, so no signal goes out.
    const double next = std::clamp(from + steps, minimum, maximum);
    if (next == m_value)
        return;
    setValue(next);
    Q_EMIT stepped(next);
}

QAbstractSpinBox::StepEnabled SizeStepper::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (m_value > minimum)
        enabled |= StepDownEnabled;
    if (m_value < maximum)
        enabled |= StepUpEnabled;
    return enabled;
}

QSize SizeStepper::sizeHint() const
{
    // Room for the widest label, "Size 30", plus the arrows.
    const QFontMetrics metrics(font());
    QSize hint = QAbstractSpinBox::sizeHint();
    hint.setWidth(std::max(hint.width(), metrics.horizontalAdvance(label(maximum)) + 48));
    return hint;
}

bool SizeStepper::typing(const QKeyEvent &event) const
{
    const QString text = event.text();
    if (text.size() == 1 && text.front().isDigit())
        return true;
    switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // With nothing typed these keys are not claimed, so Escape or Return can still act in the
        // window.
        return !m_typed.isEmpty();
    default:
        return false;
    }
}

bool SizeStepper::event(QEvent *event)
{
    // Keys that type a size are the stepper's, not the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && typing(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QAbstractSpinBox::event(event);
}

void SizeStepper::keyPressEvent(QKeyEvent *event)
{
    if (!typing(*event)) {
        QAbstractSpinBox::keyPressEvent(event);
        return;
    }
    event->accept();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        takeTyped();
        return;
    case Qt::Key_Escape:
        m_typed.clear();
        setValue(m_value);
        return;
    case Qt::Key_Backspace:
        m_typed.chop(1);
        break;
    default:
        // The last two digits count: 1, 2, 5 leaves 25.
        m_typed = (m_typed + event->text()).right(2);
        break;
    }
    lineEdit()->setText(m_typed.isEmpty() ? label(m_value) : tr("Size %1").arg(m_typed));
}

void SizeStepper::focusOutEvent(QFocusEvent *event)
{
    takeTyped();
    QAbstractSpinBox::focusOutEvent(event);
}

void SizeStepper::takeTyped()
{
    if (m_typed.isEmpty())
        return;
    // 45 becomes 30 and 0 becomes 2. Typing the current size only puts its label back.
    const double next = std::clamp(double(m_typed.toInt()), minimum, maximum);
    m_typed.clear();
    if (next == m_value) {
        setValue(m_value);
        return;
    }
    setValue(next);
    Q_EMIT stepped(next);
}
