#pragma once

#include <QAbstractSpinBox>

// A stepper for the size of new marks, shown as "Size {n}" with n the value truncated to a whole
// number. Each step adds or takes 1 and stays within 2 to 30; a value between two whole numbers
// keeps its fraction (4.9 steps to 5.9). Digits typed while it has focus make a size, taken
// (held within 2 to 30) on Return or when the focus leaves; Escape forgets them.
class SizeStepper : public QAbstractSpinBox
{
    Q_OBJECT
public:
    static constexpr double minimum = 2;
    static constexpr double maximum = 30;

    explicit SizeStepper(QWidget *parent = nullptr);

    [[nodiscard]] double value() const { return m_value; }
    // Shows `value` without announcing it.
    void setValue(double value);

    void stepBy(int steps) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    [[nodiscard]] static QString label(double value);
    [[nodiscard]] StepEnabled stepEnabled() const override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

Q_SIGNALS:
    // The user stepped to `value`.
    void stepped(double value);

private:
    // Takes the typed digits, if any.
    void takeTyped();
    [[nodiscard]] bool typing(const QKeyEvent &event) const;

    double m_value = 6;
    QString m_typed;
};
