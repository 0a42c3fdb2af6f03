#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calls {

// The timings of one REST call, in milliseconds, and the request targets it sent.
class ApiCallMetric {
public:
    // Keeps the target up to its first "?": query values may carry credentials.
    void addMethod(std::string_view target);
    void addRequestDuration(std::int64_t milliseconds) { m_requestDuration += milliseconds; }

    void setDnsDuration(std::int64_t milliseconds) { m_dnsDuration = milliseconds; }
    void setConnectDuration(std::int64_t milliseconds) { m_connectDuration = milliseconds; }
    // Also marks the call as made through a proxy.
    void setProxyDuration(std::int64_t milliseconds)
    {
        m_proxyDuration = milliseconds;
        m_isProxyConnection = true;
    }
    void setTlsDuration(std::int64_t milliseconds) { m_tlsDuration = milliseconds; }
    void setCloseDuration(std::int64_t milliseconds) { m_closeDuration = milliseconds; }

    const std::vector<std::string>& getMethods() const { return m_methods; }
    std::int64_t getDnsDuration() const { return m_dnsDuration; }
    std::int64_t getConnectDuration() const { return m_connectDuration; }
    std::int64_t getProxyDuration() const { return m_proxyDuration; }
    std::int64_t getTlsDuration() const { return m_tlsDuration; }
    std::int64_t getRequestDuration() const { return m_requestDuration; }
    std::int64_t getCloseDuration() const { return m_closeDuration; }
    bool isProxyConnection() const { return m_isProxyConnection; }
    std::int64_t getTotalDuration() const
    {
        return m_dnsDuration + m_connectDuration + m_proxyDuration + m_tlsDuration + m_requestDuration + m_closeDuration;
    }

private:
    std::vector<std::string> m_methods;
    std::int64_t m_dnsDuration = 0;
    std::int64_t m_connectDuration = 0;
    std::int64_t m_proxyDuration = 0;
    std::int64_t m_tlsDuration = 0;
    std::int64_t m_requestDuration = 0;
    std::int64_t m_closeDuration = 0;
    bool m_isProxyConnection = false;
};

} // namespace calls
