#include "utils/log_filters.h"

#include <re2/re2.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>

#include <string>
#include <string_view>

#include "utils/messenger_web.h"

namespace Utils::Logger {

namespace {

constexpr std::string_view kFilteredOut = "[filtered out]";

// A key in any case, then up to two quotes, blanks or closing brackets, a colon or an equals sign,
// any run of quotes, blanks or opening brackets and an optional HTTP authorization scheme; the value
// runs up to the next quote, bracket, comma or blank. The opening quotes and brackets belong to the
// separator, so that a value written as key=['x'] or key: "x" is the one replaced.
constexpr const char* kTokenPattern = R"((?i:secret|token|auth|authorization|credential|key))"
                                      R"((?:['" \]]{0,2}?[:=]['" {(\[]*(?i:(?:bearer|basic|digest)\s+)?))"
                                      R"(([^\[\](){},\s"']+))";

std::unique_ptr<spdlog::formatter> makeLineFormatter()
{
    return std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\n");
}

std::string_view payloadOf(const spdlog::details::log_msg& msg)
{
    return std::string_view(msg.payload.data(), msg.payload.size());
}

class FullLineFilter final : public spdlog::formatter {
public:
    FullLineFilter(std::string_view needle, std::unique_ptr<spdlog::formatter> inner)
        : m_needle(needle)
        , m_inner(std::move(inner))
    {
    }

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override
    {
        const std::string_view text = payloadOf(msg);
        if (!text.empty() && text.find(m_needle) != std::string_view::npos) {
            spdlog::details::log_msg replaced = msg;
            replaced.payload = spdlog::string_view_t(kFilteredOut.data(), kFilteredOut.size());
            m_inner->format(replaced, dest);
            return;
        }
        m_inner->format(msg, dest);
    }

    std::unique_ptr<spdlog::formatter> clone() const override
    {
        return std::make_unique<FullLineFilter>(m_needle, m_inner->clone());
    }

private:
    std::string_view m_needle;
    std::unique_ptr<spdlog::formatter> m_inner;
};

class TokenFilter final : public spdlog::formatter {
public:
    explicit TokenFilter(std::unique_ptr<spdlog::formatter> inner = nullptr)
        : m_pattern(std::make_unique<re2::RE2>(kTokenPattern))
        , m_inner(inner ? std::move(inner) : makeLineFormatter())
    {
    }

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override
    {
        const std::string_view text = payloadOf(msg);
        re2::StringPiece groups[2];
        if (!m_pattern->Match(text, 0, text.size(), re2::RE2::UNANCHORED, groups, 2)) {
            m_inner->format(msg, dest);
            return;
        }
        std::string redacted;
        std::size_t position = 0;
        while (true) {
            const std::size_t valueStart = static_cast<std::size_t>(groups[1].data() - text.data());
            redacted.append(text.substr(position, valueStart - position));
            redacted.append(kFilteredOut);
            position = valueStart + groups[1].size();
            if (position >= text.size()) {
                break;
            }
            if (!m_pattern->Match(text, position, text.size(), re2::RE2::UNANCHORED, groups, 2)) {
                redacted.append(text.substr(position));
                break;
            }
        }
        spdlog::details::log_msg replaced = msg;
        replaced.payload = spdlog::string_view_t(redacted.data(), redacted.size());
        m_inner->format(replaced, dest);
    }

    std::unique_ptr<spdlog::formatter> clone() const override
    {
        auto inner = m_inner->clone();
        return std::make_unique<TokenFilter>(inner ? std::move(inner) : makeLineFormatter());
    }

private:
    std::unique_ptr<re2::RE2> m_pattern;
    std::unique_ptr<spdlog::formatter> m_inner;
};

const std::string& internalAreaNeedle()
{
    static const std::string needle = std::string(kMessengerWebHost) + "/nim";
    return needle;
}

} // namespace

std::unique_ptr<spdlog::formatter> makeRedactionChain()
{
    return std::make_unique<FullLineFilter>(
        internalAreaNeedle(),
        std::make_unique<FullLineFilter>("source code", std::make_unique<TokenFilter>(makeLineFormatter())));
}

} // namespace Utils::Logger
