#pragma once

#include <QRasterWindow>

// The self-timer's countdown: the seconds left, large, in a small dark square. Shown as a
// floating panel; never in the picture (it goes before the capture).
class CountdownView : public QRasterWindow
{
    Q_OBJECT
public:
    static constexpr int side = 96; // points
    static constexpr int margin = 20; // points from the top and right of the available area

    explicit CountdownView(int seconds);

    [[nodiscard]] int seconds() const { return m_seconds; }
    void setSeconds(int seconds);

    // Draws the view over `size` points.
    void render(QPainter &painter, QSizeF size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_seconds;
};
