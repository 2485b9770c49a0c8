#pragma once

#include <QLineEdit>

#include <optional>

// The zoom readout of the bottom bar: shows the canvas's zoom as "150 %"; a click selects it
// for typing another (25 to 800; "%" optional), which Return applies and Escape gives up.
class ZoomField : public QLineEdit
{
    Q_OBJECT
public:
    explicit ZoomField(QWidget *parent = nullptr);

    // Shows `zoom` (1 = 100 %) unless the user is typing.
    void showZoom(double zoom);
    // The zoom that `text` asks for ("150", "150 %", "150%"), 1 = 100 %; nothing when it asks
    // for none.
    [[nodiscard]] static std::optional<double> parse(const QString &text);
    // "150 %": whole percent.
    [[nodiscard]] static QString text(double zoom);

Q_SIGNALS:
    // The user typed a zoom and pressed Return.
    void zoomTyped(double zoom);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double m_zoom = 1;
};
