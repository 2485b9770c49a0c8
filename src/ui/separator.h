#pragma once

#include <QWidget>

// A thin line across its parent in the accent colour, one pixel high, as wide as it is given:
// between the editor's tool row, canvas and message line.
class Separator : public QWidget
{
public:
    explicit Separator(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
