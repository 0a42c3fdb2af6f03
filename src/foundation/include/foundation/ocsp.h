#pragma once

// OCSP revocation checks of a verified certificate chain, with a cache of responder answers shared by
// the connections of one client configuration.

#include <openssl/x509.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace std_utils {

class OCSPStatusCache {
public:
    enum class Status { GOOD = 0, REVOKED = 1 };

    // Identifies a certificate as an OCSP request does.
    struct CertId {
        std::array<std::uint8_t, 20> issuerNameHash{};
        std::array<std::uint8_t, 20> issuerKeyHash{};
        // OpenSSL's MPI form of the serial number (BN_bn2mpi).
        std::vector<std::uint8_t> serialNumber;

        bool operator==(const CertId&) const = default;
    };

    struct CertIdHash {
        std::size_t operator()(const CertId& id) const noexcept;
    };

    struct Entry {
        Status status = Status::GOOD;
        std::chrono::system_clock::time_point thisUpdate;
        std::chrono::system_clock::time_point nextUpdate;
    };

    using TimeProvider = std::function<std::chrono::system_clock::time_point()>;

    // An empty provider reads the system clock.
    explicit OCSPStatusCache(TimeProvider timeProvider);

    // Drops and ignores an entry that is stale by more than ten seconds either way.
    std::optional<Status> get(const CertId& key);
    // Keeps the stored entry unless the new one was produced later.
    void put(const CertId& key, const Entry& entry);

private:
    static TimeProvider ensureTimeProvider(TimeProvider timeProvider);

    TimeProvider m_timeProvider;
    std::mutex m_mutex;
    std::unordered_map<CertId, Entry, CertIdHash> m_entries;
};

using OCSPStatusCacheSPtr = std::shared_ptr<OCSPStatusCache>;

std::string_view toString(OCSPStatusCache::Status status);

namespace ssl {

// Checks every certificate of the verified chain of the context but the trust anchor against its
// OCSP responders within a budget of ten seconds. Blocks the calling thread while it asks them.
// Unreachable responders let a certificate pass; any answer but a trusted, fresh GOOD fails it.
bool verifyOCSP(X509_STORE_CTX* context, OCSPStatusCache& cache);

} // namespace ssl

} // namespace std_utils
