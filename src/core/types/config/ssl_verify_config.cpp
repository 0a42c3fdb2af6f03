#include "core/types/config/ssl_verify_config.h"

#include "core/types/json/json.h"

CALLS_JSON_INSTANTIATE(calls::SSLVerifyConfig)
