#pragma once

// The TLS verification switches of the calls engine, delivered in the pushed calls configuration.

#include <boost/hana/adapt_struct.hpp>

#include "core/types/json/json_fwd.h"

namespace calls {

// Which TLS links the calls engine verifies: the certificate checks and the calls REST API, the
// signaling link and the analytics tracker. Every member is required in its JSON form.
struct SSLVerifyConfig {
    struct CertVerifyConfig {
        bool enabled = false;
        bool verifyRevocation = false;

        bool operator==(const CertVerifyConfig&) const = default;
    };
    struct ApiVerifyConfig {
        bool callsApi = false;
        bool signaling = false;
        bool vuradad = false;

        bool operator==(const ApiVerifyConfig&) const = default;
    };

    CertVerifyConfig certVerifyConfig;
    ApiVerifyConfig apiVerifyConfig;

    bool operator==(const SSLVerifyConfig&) const = default;
};

} // namespace calls

BOOST_HANA_ADAPT_STRUCT(calls::SSLVerifyConfig::CertVerifyConfig, enabled, verifyRevocation);
BOOST_HANA_ADAPT_STRUCT(calls::SSLVerifyConfig::ApiVerifyConfig, callsApi, signaling, vuradad);
BOOST_HANA_ADAPT_STRUCT(calls::SSLVerifyConfig, certVerifyConfig, apiVerifyConfig);

CALLS_JSON_EXTERN(calls::SSLVerifyConfig)
