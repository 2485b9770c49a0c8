#pragma once

#include <QString>
#include <QUrl>

// Where users send their wishes.
namespace Support {

// The support mail address, a product setting (VIMBREL_SUPPORT_ADDRESS at build time).
[[nodiscard]] QString address();

// A mailto link to the support address with the subject "Vimbrel: a feature I would like" and a
// body that ends with the application version and "Linux" in parentheses.
[[nodiscard]] QUrl featureRequestURL();

} // namespace Support
