#include "ui/sizestepper.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>

SizeStepper::SizeStepper(QWidget *parent)
    : QAbstractSpinBox(parent)
{
    setReadOnly(true);
    setAccelerated(false);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);
    lineEdit()->setText(label(m_value));
}

QString SizeStepper::label(double value)
{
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
