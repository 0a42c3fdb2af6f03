#pragma once

#include <QString>

#include <string>

namespace Controllers {

// The service's internal parameters for the messenger: one line of JSON with the protocol version,
// the platform, the device id, the version, the client application key and the capabilities text,
// in this order. Reads the process-wide device id.
std::string buildInternalParamsJson(const QString& capabilities, const QString& appKey);

} // namespace Controllers
