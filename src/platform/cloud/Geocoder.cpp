/*
 * Looks up a place's position with one Geocoding request, turning an empty or ZERO_RESULTS answer
 * into a not-found error and any other non-OK status into the service's message.
 */
#include "platform/cloud/Geocoder.h"

#include "platform/net/ServiceSettings.h"

#include <QJsonArray>

#include <stdexcept>

namespace quillon {

GeoPoint Geocoder::locate(const QString& place) {
    QUrl url = serviceUrl(QStringLiteral("geocoding"), QStringLiteral("https://maps.googleapis.com/maps/api/geocode/json"));
    // A key given through setApiKey wins; otherwise the stored secret is read now, at each lookup.
    url.setQuery(encodedQuery({{"address", place}, {"key", key_ ? *key_ : applicationSecret(QStringLiteral("geocoding"))}}));
    const QJsonObject answer = http_.get(url).json();
    const QString status = answer.value("status").toString();
    const QJsonArray results = answer.value("results").toArray();
    if (status == "ZERO_RESULTS" || (status == "OK" && results.isEmpty()))
        throw std::runtime_error(QStringLiteral("Location not found: %1").arg(place).toStdString());
    // Checked after the not-found case, so ZERO_RESULTS never reaches this message.
    if (status != "OK") {
        const QString why = answer.value("error_message").toString();
        throw std::runtime_error(
            QStringLiteral("Google Geocoding refused the request: %1").arg(why.isEmpty() ? status : why).toStdString());
    }
    // Only the first result counts; missing fields read as 0.
    const QJsonObject loc = results.first().toObject().value("geometry").toObject().value("location").toObject();
    return {loc.value("lat").toDouble(), loc.value("lng").toDouble()};
}

}  // namespace quillon
