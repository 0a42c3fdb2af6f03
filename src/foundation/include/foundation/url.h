#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct UriUriStructA;

namespace std_utils {

// A parsed URL value. The members are plain texts taken from the parse; the query stays
// percent-encoded. Parsing and query merges throw std::runtime_error (with the call stack attached)
// and leave the value as it was.
class URL {
public:
    using QueryParams = std::vector<std::pair<std::string, std::string>>;

    URL();
    explicit URL(std::string text);
    // Parses the text, then adds the parameters behind any existing ones, duplicates kept.
    URL(std::string text, const QueryParams& params);
    URL(const URL& other);
    URL& operator=(const URL& other);
    URL(URL&& other) noexcept;
    URL& operator=(URL&& other) noexcept;
    ~URL();

    const std::string& text() const { return m_text; }
    const std::string& scheme() const { return m_scheme; }
    // An IPv6 literal keeps its brackets.
    const std::string& host() const { return m_host; }
    // Empty when the URL names no port.
    const std::string& port() const { return m_port; }
    // "/" before every segment: "/a/b", "/" for one empty segment, empty without segments.
    const std::string& path() const { return m_path; }
    // Without "?", still percent-encoded.
    const std::string& query() const { return m_query; }

    // The decoded value of the first query item with this key; a key without "=" has the empty
    // value. A null key or a query that cannot be split gives nothing.
    std::optional<std::string> getQueryParam(const char* key) const;

    // With allowDuplicates, the parameters follow the existing items; without, existing and new
    // items are merged by key (the later value wins) and sorted by key.
    void addQueryParams(const QueryParams& params, bool allowDuplicates);

    // The form-encoded query of the parameters, without "?": "k=a+b&x=%26".
    static std::string buildQuery(const QueryParams& params);

    // "80" for http and ws, "443" for https and wss, empty for any other scheme.
    std::string_view getDefaultPort() const;

private:
    struct UriDeleter {
        void operator()(UriUriStructA* uri) const noexcept;
    };

    void swap(URL& other) noexcept;

    std::string m_text;
    std::unique_ptr<UriUriStructA, UriDeleter> m_uri;
    std::string m_scheme;
    std::string m_host;
    std::string m_port;
    std::string m_path;
    std::string m_query;
};

} // namespace std_utils
