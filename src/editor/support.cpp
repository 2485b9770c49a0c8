/*
 * Builds the mail link from separate parts, so that QUrl and QUrlQuery handle the encoding of
 * spaces and line breaks in the translated texts.
 */
#include "editor/support.h"

#include <QCoreApplication>
#include <QUrlQuery>

QString Support::address()
{
    return QStringLiteral(VIMBREL_SUPPORT_ADDRESS);
}

QUrl Support::featureRequestURL()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"),
        QCoreApplication::translate("Support", "Vimbrel: a feature I would like"));
    query.addQueryItem(QStringLiteral("body"),
        QCoreApplication::translate(
            "Support", "What I would like Vimbrel to do:\n\n\n\n(Vimbrel %1, Linux)")
            .arg(QCoreApplication::applicationVersion()));
    url.setQuery(query);
    // The fallback drops subject and body, leaving a link with the address alone.
    if (!url.isValid())
        return QUrl(QStringLiteral("mailto:") + address());
    return url;
}
