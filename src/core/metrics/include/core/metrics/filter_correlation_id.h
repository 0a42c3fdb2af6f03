#pragma once

// Correlation ids for the audio enhancement filter: the filter asks for the id of a numeric key and
// receives it, as text, through the callback it set. The interface is the filter library's; the
// library is not on this platform, so it is declared here.

#include <functional>
#include <string>

namespace audio_filter {

class FilterCorrelationIdGetter {
public:
    virtual ~FilterCorrelationIdGetter() = default;
    virtual void getAsync(long key) = 0;
    virtual void setCallback(std::function<void(std::string)> callback) = 0;
};

} // namespace audio_filter

namespace calls {

// Answers through `provider`; a request keeps the callback that was set when it was made. getAsync
// and setCallback must not run at the same time.
class FilterCorrelationIdGetterImpl final : public audio_filter::FilterCorrelationIdGetter {
public:
    using Provider = std::function<void(long, std::function<void(std::string)>)>;

    explicit FilterCorrelationIdGetterImpl(Provider provider)
        : m_provider(std::move(provider))
    {
    }

    void getAsync(long key) override
    {
        if (!m_provider || !m_callback) {
            return;
        }
        m_provider(key, [callback = m_callback](std::string id) { callback(std::move(id)); });
    }

    void setCallback(std::function<void(std::string)> callback) override { m_callback = std::move(callback); }

private:
    Provider m_provider;
    std::function<void(std::string)> m_callback;
};

} // namespace calls
