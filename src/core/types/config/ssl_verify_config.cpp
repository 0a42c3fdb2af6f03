#include "core/types/config/ssl_verify_config.h"

#include "core/types/json/json.h"

CALLS_JSON_INSTANTIATE(calls::SSLVerifyConfig)

namespace calls {

std::string toString(const SSLCertVerifyConfig& config) { return util::toJSON(config, false); }
std::string toString(const SSLApiVerifyConfig& config) { return util::toJSON(config, false); }
std::string toString(const SSLVerifyConfig& config) { return util::toJSON(config, false); }

} // namespace calls
