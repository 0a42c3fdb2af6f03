#pragma once

// The TLS verification switches of the calls engine, delivered in the pushed calls configuration.

#include <boost/hana/adapt_struct.hpp>

#include "core/types/json/json_fwd.h"

#include <string>

namespace calls {

// Which TLS links the calls engine verifies: the certificate checks and the calls REST API, the
// signaling link and the analytics tracker. Every member is required in its JSON form.
struct SSLVerifyConfig {
    struct CertVerifyConfig {
        bool enabled = false;
        bool verifyRevocation = false;

        CertVerifyConfig() = default;
        CertVerifyConfig(bool enabled, bool verifyRevocation)
            : enabled(enabled)
            , verifyRevocation(verifyRevocation)
        {
        }
        // Both switches off: what a connection runs with when no settings arrived.
        static CertVerifyConfig getDefault() { return {}; }

        bool operator==(const CertVerifyConfig&) const = default;
    };
    struct ApiVerifyConfig {
        bool callsApi = false;
        bool signaling = false;
        bool vuradad = false;

        ApiVerifyConfig() = default;
        ApiVerifyConfig(bool callsApi, bool signaling, bool vuradad)
            : callsApi(callsApi)
            , signaling(signaling)
            , vuradad(vuradad)
        {
        }

        bool operator==(const ApiVerifyConfig&) const = default;
    };

    CertVerifyConfig certVerifyConfig;
    ApiVerifyConfig apiVerifyConfig;

    // The certificate settings of one connection, named by its switch
    // (&ApiVerifyConfig::signaling, ...): certVerifyConfig when that switch is on, the default
    // otherwise.
    CertVerifyConfig forConnection(bool ApiVerifyConfig::*connection) const
    {
        return apiVerifyConfig.*connection ? certVerifyConfig : CertVerifyConfig::getDefault();
    }

    bool operator==(const SSLVerifyConfig&) const = default;
};

using SSLCertVerifyConfig = SSLVerifyConfig::CertVerifyConfig;
using SSLApiVerifyConfig = SSLVerifyConfig::ApiVerifyConfig;

// The compact JSON form, for logs.
std::string toString(const SSLCertVerifyConfig& config);
std::string toString(const SSLApiVerifyConfig& config);
std::string toString(const SSLVerifyConfig& config);

} // namespace calls

BOOST_HANA_ADAPT_STRUCT(calls::SSLVerifyConfig::CertVerifyConfig, enabled, verifyRevocation);
BOOST_HANA_ADAPT_STRUCT(calls::SSLVerifyConfig::ApiVerifyConfig, callsApi, signaling, vuradad);
BOOST_HANA_ADAPT_STRUCT(calls::SSLVerifyConfig, certVerifyConfig, apiVerifyConfig);

CALLS_JSON_EXTERN(calls::SSLVerifyConfig)
