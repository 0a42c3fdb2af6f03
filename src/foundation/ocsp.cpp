#include "ocsp_check.h"

#include "foundation/assert.h"
#include "foundation/ssl_certificates.h"

#include <openssl/bn.h>
#include <openssl/conf.h>
#include <openssl/http.h>
#include <openssl/x509v3.h>

#include <boost/container_hash/hash.hpp>
#include <spdlog/spdlog.h>

#include <cstring>
#include <limits>

namespace std_utils {

namespace {

// Answers stale or early by up to this much still count: clocks of responders and clients differ.
constexpr auto kClockTolerance = std::chrono::seconds(10);

} // namespace

std::size_t OCSPStatusCache::CertIdHash::operator()(const CertId& id) const noexcept
{
    std::size_t seed = 0;
    boost::hash_combine(seed, boost::hash_value(id.issuerNameHash));
    boost::hash_combine(seed, boost::hash_value(id.issuerKeyHash));
    boost::hash_combine(seed, boost::hash_value(id.serialNumber));
    return seed;
}

OCSPStatusCache::OCSPStatusCache(TimeProvider timeProvider)
    : m_timeProvider(ensureTimeProvider(std::move(timeProvider)))
{
}

OCSPStatusCache::TimeProvider OCSPStatusCache::ensureTimeProvider(TimeProvider timeProvider)
{
    if (timeProvider) {
        return timeProvider;
    }
    return [] { return std::chrono::system_clock::now(); };
}

std::optional<OCSPStatusCache::Status> OCSPStatusCache::get(const CertId& key)
{
    const auto now = m_timeProvider();
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    const Entry& entry = found->second;
    if (std::chrono::duration_cast<std::chrono::seconds>(entry.thisUpdate - now) > kClockTolerance) {
        spdlog::trace("SSL: Remove cache entry from the future");
        m_entries.erase(found);
        return std::nullopt;
    }
    if (std::chrono::duration_cast<std::chrono::seconds>(now - entry.nextUpdate) > kClockTolerance) {
        spdlog::trace("SSL: Remove expired cache entry");
        m_entries.erase(found);
        return std::nullopt;
    }
    return entry.status;
}

void OCSPStatusCache::put(const CertId& key, const Entry& entry)
{
    const auto now = m_timeProvider();
    if (entry.nextUpdate < now - kClockTolerance || entry.thisUpdate > now + kClockTolerance) {
        return;
    }
    std::lock_guard lock(m_mutex);
    const auto [stored, inserted] = m_entries.try_emplace(key, entry);
    if (!inserted && stored->second.thisUpdate < entry.thisUpdate) {
        stored->second = entry;
    }
}

std::string_view toString(OCSPStatusCache::Status status)
{
    switch (status) {
    case OCSPStatusCache::Status::GOOD:
        return "GOOD";
    case OCSPStatusCache::Status::REVOKED:
        return "REVOKED";
    }
    return "UNKNOWN OCSPStatusCache::Status";
}

namespace ssl {

namespace {

constexpr std::chrono::milliseconds kChainBudget{10000};
constexpr std::chrono::seconds kUnreachableGoodFor{3600};
constexpr std::chrono::seconds kValidityLeeway{60};
constexpr int kHttpBufferSize = 4096;
constexpr std::size_t kMaxResponseSize = 1048576;

void freeOpenSslText(char* text) { OPENSSL_free(text); }

void freeHeaders(STACK_OF(CONF_VALUE) * headers) { sk_CONF_VALUE_pop_free(headers, X509V3_conf_free); }

void closeHttp(OSSL_HTTP_REQ_CTX* context) { (void)OSSL_HTTP_close(context, 0); }

using OpenSslText = OpenSslPtr<char, freeOpenSslText>;
// The connection's BIO chain goes whole.
using BioChainPtr = OpenSslPtr<BIO, BIO_free_all>;
using HeadersPtr = OpenSslPtr<STACK_OF(CONF_VALUE), freeHeaders>;
using HttpContextPtr = OpenSslPtr<OSSL_HTTP_REQ_CTX, closeHttp>;
using CertIdPtr = OcspCertIdPtr;
using RequestPtr = OcspRequestPtr;
using BasicResponsePtr = OcspBasicResponsePtr;
using AccessInfoPtr = OpenSslPtr<AUTHORITY_INFO_ACCESS, AUTHORITY_INFO_ACCESS_free>;

template <std::size_t N>
bool copyDigest(const ASN1_OCTET_STRING* digest, std::array<std::uint8_t, N>& target, const char* what, const OCSPParams& params)
{
    const int length = ASN1_STRING_length(digest);
    if (length != static_cast<int>(N)) {
        spdlog::error("SSL: Unexpected {} digest length {} for {}", what, length, toString(params));
        return false;
    }
    std::memcpy(target.data(), ASN1_STRING_get0_data(digest), N);
    return true;
}

std::optional<OCSPStatusCache::CertId> makeCacheKey(OCSP_CERTID* id, const OCSPParams& params)
{
    ASN1_OCTET_STRING* nameHash = nullptr;
    ASN1_OCTET_STRING* keyHash = nullptr;
    ASN1_INTEGER* serial = nullptr;
    if (OCSP_id_get0_info(&nameHash, nullptr, &keyHash, &serial, id) != 1) {
        return std::nullopt;
    }
    OCSPStatusCache::CertId key;
    if (!copyDigest(nameHash, key.issuerNameHash, "issuer name", params) ||
        !copyDigest(keyHash, key.issuerKeyHash, "issuer pubkey", params)) {
        return std::nullopt;
    }
    const BignumPtr number(ASN1_INTEGER_to_BN(serial, nullptr));
    if (!number) {
        spdlog::error("SSL: Failed to convert serial number to BN. {}", toString(params));
        return std::nullopt;
    }
    const int size = BN_bn2mpi(number.get(), nullptr);
    if (size <= 0) {
        spdlog::error("SSL: Failed to get serial number size. {}", toString(params));
        return std::nullopt;
    }
    key.serialNumber.resize(static_cast<std::size_t>(size));
    BN_bn2mpi(number.get(), key.serialNumber.data());
    return key;
}

std::vector<std::string> ocspUrls(X509* certificate)
{
    std::vector<std::string> urls;
    const AccessInfoPtr info(
        static_cast<AUTHORITY_INFO_ACCESS*>(X509_get_ext_d2i(certificate, NID_info_access, nullptr, nullptr)));
    if (!info) {
        spdlog::warn("SSL: Certificate '{}' has no Authority Information Access extension", getSubjectName(certificate));
        return urls;
    }
    for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(info.get()); ++i) {
        const ACCESS_DESCRIPTION* description = sk_ACCESS_DESCRIPTION_value(info.get(), i);
        if (OBJ_obj2nid(description->method) != NID_ad_OCSP || description->location->type != GEN_URI) {
            continue;
        }
        const ASN1_IA5STRING* location = description->location->d.uniformResourceIdentifier;
        urls.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(location)),
                          static_cast<std::size_t>(ASN1_STRING_length(location)));
    }
    return urls;
}

// Whether the certificate passes, judged by one responder answer; usable answers are cached.
bool processResponse(OCSP_RESPONSE* response, const std::string& url, OCSP_CERTID* id, const OCSPStatusCache::CertId& key,
                     const OCSPParams& params, OCSPStatusCache& cache)
{
    const int responseStatus = OCSP_response_status(response);
    if (responseStatus != OCSP_RESPONSE_STATUS_SUCCESSFUL) {
        spdlog::error("SSL: Got unsuccessful OCSP response status {} from {}. {}", responseStatus, url, toString(params));
        return false;
    }
    const BasicResponsePtr basic(OCSP_response_get1_basic(response));
    if (!basic) {
        spdlog::error("SSL: Failed to get BasicOCSPResponse from OCSPResponse from {}. {}", url, toString(params));
        return false;
    }
    const int verified = OCSP_basic_verify(basic.get(), params.chain, params.store, 0);
    if (verified == 0) {
        spdlog::error("SSL: BasicOCSPResponse from {} can not be trusted. {}", url, toString(params));
        return false;
    }
    if (verified < 0) {
        spdlog::error("SSL: Failed to verify BasicOCSPResponse from {}. {}", url, toString(params));
        return false;
    }
    int status = V_OCSP_CERTSTATUS_UNKNOWN;
    int reason = -1;
    ASN1_GENERALIZEDTIME* revocationTime = nullptr;
    ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
    ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
    if (OCSP_resp_find_status(basic.get(), id, &status, &reason, &revocationTime, &thisUpdate, &nextUpdate) != 1) {
        spdlog::error("SSL: Failed to find OCSP status in BasicOCSPResponse from {}. {}", url, toString(params));
        return false;
    }
    if (status != V_OCSP_CERTSTATUS_GOOD && status != V_OCSP_CERTSTATUS_REVOKED) {
        return false;
    }
    if (OCSP_check_validity(thisUpdate, nextUpdate, kValidityLeeway.count(), -1) != 1) {
        spdlog::error("SSL: Failed to validate OCSP update time from {}: revocationTime: {}, thisUpdateTime: {}, "
                      "nextUpdateTime: {}. {}",
                      url, ssl::toString(revocationTime), ssl::toString(thisUpdate), ssl::toString(nextUpdate), toString(params));
        return false;
    }
    const bool good = status == V_OCSP_CERTSTATUS_GOOD;
    if (!good) {
        spdlog::debug("SSL: Got bad OCSP status {} ({}) from {}, reason: {} ({}). {}", OCSP_cert_status_str(status), status, url,
                      OCSP_crl_reason_str(reason), reason, toString(params));
    }
    // An answer without next update converts to "valid until now".
    const auto thisUpdatePoint = toTimePoint(thisUpdate);
    const auto nextUpdatePoint = toTimePoint(nextUpdate);
    if (!thisUpdatePoint || !nextUpdatePoint) {
        return false;
    }
    cache.put(key, {good ? OCSPStatusCache::Status::GOOD : OCSPStatusCache::Status::REVOKED, *thisUpdatePoint, *nextUpdatePoint});
    return good;
}

// One walk up a verified chain; the time budget is shared by all its requests.
class ChainCheck {
public:
    ChainCheck(OCSPStatusCache& cache, const OCSPTransport& transport)
        : m_cache(cache)
        , m_transport(transport)
    {
    }

    bool run(X509_STORE_CTX* context)
    {
        X509_STORE* store = X509_STORE_CTX_get0_store(context);
        if (store == nullptr) {
            spdlog::error("SSL: Failed to get X509_STORE from X509_STORE_CTX");
            return false;
        }
        STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context);
        if (chain == nullptr) {
            spdlog::error("SSL: Failed to the certificate chain");
            return false;
        }
        X509* target = X509_STORE_CTX_get0_cert(context);
        if (target == nullptr) {
            spdlog::error("SSL: Failed to get a certificate from the X509_STORE_CTX");
            return false;
        }
        const int count = sk_X509_num(chain);
        if (count < 2) {
            spdlog::debug("SSL: Got a self-signed certificate: {}", getSubjectName(target));
            return true;
        }
        // The last certificate is the trust anchor and is not checked itself.
        for (int position = 1; position < count; ++position) {
            X509* certificate = sk_X509_value(chain, position - 1);
            if (certificate == nullptr) {
                spdlog::error("SSL: Failed to get the certificate {} of {} from the chain", position, count);
                return false;
            }
            X509* issuer = sk_X509_value(chain, position);
            if (issuer == nullptr) {
                spdlog::error("SSL: Failed to get the issuer certificate for the certificate {} of {} ({})", position, count,
                              getSubjectName(certificate));
                return false;
            }
            const OCSPParams params{certificate, issuer, chain, store};
            if (!checkCertificate(params)) {
                spdlog::warn("SSL: OCSP Verification failed for {} ({} of {} in the chain)", toString(params), position, count);
                return false;
            }
            spdlog::trace("SSL: OCSP Verification success for {} ({} of {} in the chain); the remaining time is {}ms",
                          toString(params), position, count, m_remaining.count());
            if (position == count - 1) {
                return true;
            }
            if (m_remaining.count() <= 0) {
                spdlog::warn("SSL: OSCP check timed out. {}", getSubjectName(target));
                return true;
            }
        }
        return true;
    }

private:
    bool checkCertificate(const OCSPParams& params)
    {
        CertIdPtr id(OCSP_cert_to_id(EVP_sha1(), params.certificate, params.issuer));
        if (!id) {
            spdlog::error("SSL: Failed to get certificate id. {}", toString(params));
            return false;
        }
        const auto key = makeCacheKey(id.get(), params);
        if (!key) {
            spdlog::error("SSL: Failed to create CertID for OCSP cache. {}", toString(params));
            return false;
        }
        if (const auto status = m_cache.get(*key)) {
            spdlog::trace("SSL: Got cached status {}. {}", std_utils::toString(*status), toString(params));
            return *status == OCSPStatusCache::Status::GOOD;
        }
        spdlog::trace("SSL: No cached status found, performing OCSP request. {}", toString(params));
        return askResponders(std::move(id), *key, params);
    }

    bool askResponders(CertIdPtr id, const OCSPStatusCache::CertId& key, const OCSPParams& params)
    {
        const RequestPtr request(OCSP_REQUEST_new());
        if (!request) {
            spdlog::error("SSL: Failed to create OCSP request. {}", toString(params));
            return false;
        }
        OCSP_CERTID* requestId = id.get();
        if (OCSP_request_add0_id(request.get(), requestId) == nullptr) {
            spdlog::error("SSL: Failed to add the certificate id to OCSP request. {}", toString(params));
            return false;
        }
        // The request owns the id from here on.
        (void)id.release();

        const auto urls = ocspUrls(params.certificate);
        if (urls.empty()) {
            spdlog::debug("SSL: The certificate has no OCSP urls. {}", toString(params));
            return true;
        }
        for (const auto& url : urls) {
            if (m_remaining.count() <= 0) {
                break;
            }
            const std::chrono::seconds timeout((m_remaining.count() + 999) / 1000);
            const auto started = m_transport.now();
            const OCSPResponsePtr response = m_transport.send(url, request.get(), params, timeout);
            m_remaining -= std::chrono::duration_cast<std::chrono::milliseconds>(m_transport.now() - started);
            if (response) {
                return processResponse(response.get(), url, requestId, key, params, m_cache);
            }
            spdlog::error("SSL: Failed to make OCSP request to '{}'. {}", url, toString(params));
        }
        // Soft failure: nobody answered in time, so trust the certificate for a while rather than
        // stall every handshake on a responder that is down.
        const auto now = std::chrono::system_clock::now();
        m_cache.put(key, {OCSPStatusCache::Status::GOOD, now, now + kUnreachableGoodFor});
        return true;
    }

    OCSPStatusCache& m_cache;
    const OCSPTransport& m_transport;
    std::chrono::milliseconds m_remaining = kChainBudget;
};

} // namespace

std::string toString(const OCSPParams& params)
{
    return fmt::format("Certificate Subject: {}, Issuer Subject: {}", getSubjectName(params.certificate),
                       getSubjectName(params.issuer));
}

std::optional<OCSPUrlParts> parseOCSPUrl(const std::string& url)
{
    char* host = nullptr;
    char* port = nullptr;
    char* path = nullptr;
    const int parsed = OSSL_HTTP_parse_url(url.c_str(), nullptr, nullptr, &host, &port, nullptr, &path, nullptr, nullptr);
    const OpenSslText hostText(host);
    const OpenSslText portText(port);
    const OpenSslText pathText(path);
    if (parsed != 1 || host == nullptr || port == nullptr || path == nullptr) {
        return std::nullopt;
    }
    return OCSPUrlParts{host, port, path};
}

OCSPResponsePtr sendOCSPRequest(const std::string& url, OCSP_REQUEST* request, const OCSPParams& params,
                                std::chrono::seconds timeout)
{
    CALLS_ASSERT_MSG(timeout.count() != 0, "Timeout must not be zero");
    CALLS_ASSERT_MSG(timeout.count() <= std::numeric_limits<int>::max(), "Timeout is too big");
    if (timeout.count() == 0 || timeout.count() > std::numeric_limits<int>::max()) {
        return {};
    }
    const auto parts = parseOCSPUrl(url);
    if (!parts) {
        spdlog::error("SSL: Failed to parse the OCSP url '{}'. {}", url, toString(params));
        return {};
    }
    const BioChainPtr body(ASN1_item_i2d_mem_bio(ASN1_ITEM_rptr(OCSP_REQUEST), reinterpret_cast<ASN1_VALUE*>(request)));
    if (!body) {
        spdlog::error("SSL: Failed to serialize OCSP request to {}. {}", url, toString(params));
        return {};
    }
    HeadersPtr headers(sk_CONF_VALUE_new_null());
    if (!headers) {
        spdlog::error("SSL: Failed to create the 'Host' header for OCSP request to {}. {}", url, toString(params));
        return {};
    }
    STACK_OF(CONF_VALUE)* headerList = headers.get();
    if (X509V3_add_value("Host", parts->host.c_str(), &headerList) != 1) {
        spdlog::error("SSL: Failed to add the 'Host' header to OCSP request to {}. {}", url, toString(params));
        return {};
    }
    // Responses are signed, so OCSP goes over plain HTTP even where the URL names TLS.
    OSSL_HTTP_REQ_CTX* rawContext = nullptr;
    const BioChainPtr answer(
        OSSL_HTTP_transfer(&rawContext, parts->host.c_str(), parts->port.c_str(), parts->path.c_str(), 0, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, kHttpBufferSize, headers.get(), "application/ocsp-request",
                           body.get(), "application/ocsp-response", 1, kMaxResponseSize, static_cast<int>(timeout.count()), 0));
    const HttpContextPtr context(rawContext);
    if (!answer) {
        spdlog::error("SSL: Failed to make an OCSP request to {}. {}", url, toString(params));
        return {};
    }
    OCSPResponsePtr response(ASN1_d2i_bio_of(OCSP_RESPONSE, nullptr, d2i_OCSP_RESPONSE, answer.get(), nullptr));
    if (!response) {
        spdlog::error("SSL: Failed to parse OCSP response from {}. {}", url, toString(params));
        return {};
    }
    return response;
}

OCSPTransport defaultOCSPTransport()
{
    return {sendOCSPRequest, [] { return std::chrono::steady_clock::now(); }};
}

bool verifyOCSP(X509_STORE_CTX* context, OCSPStatusCache& cache, const OCSPTransport& transport)
{
    return ChainCheck(cache, transport).run(context);
}

bool verifyOCSP(X509_STORE_CTX* context, OCSPStatusCache& cache) { return verifyOCSP(context, cache, defaultOCSPTransport()); }

} // namespace ssl

} // namespace std_utils
