#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The decorated background put around a finished picture.
struct Backdrop
{
    struct Style
    {
        QString id;
        QString name; // what the user sees
        QStringList colors; // "RRGGBB", first at the top-left corner
    };

    bool enabled = false;
    double padding = 0.08; // margin, as a fraction of the picture's longer side
    double corner = 0.02; // corner radius, as a fraction of the shorter side (0 to 0.5)
    bool shadow = true;
    QString style = QStringLiteral("ocean");

    // The fixed, ordered table of colour styles.
    static const std::vector<Style> &styles();
    // The colours of `style`; a single white for an unknown style.
    [[nodiscard]] QStringList colors() const;

    bool operator==(const Backdrop &) const = default;
};
