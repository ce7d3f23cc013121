#pragma once
// Turns a place name into latitude and longitude with Google's Geocoding API. Settings: section
// [geocoding] (base_url= for another address); the API key is the secret "geocoding/secret" in the
// secret store, read when a place is looked up (not before: the store may not answer at start) and
// sent only as the request's key parameter (which the request log redacts).
#include "platform/net/HttpClient.h"

#include <optional>

namespace quillon {

struct GeoPoint {
    double latitude = 0;
    double longitude = 0;
};

class Geocoder {
public:
    // Sets the key instead of the one in the secret store.
    void setApiKey(const QString& key) { key_ = key; }
    HttpClient& http() { return http_; }

    // The first match's position. Throws "Location not found: <place>" when there is none, and
    // the service's message when it refuses the request.
    GeoPoint locate(const QString& place);

private:
    std::optional<QString> key_;
    HttpClient http_{QStringLiteral("Google Geocoding")};
};

}  // namespace quillon
