#include "foundation/url.h"

#include "foundation/attach_stacktrace.h"

#include <uriparser/Uri.h>

#include <fmt/format.h>

#include <cstring>
#include <map>

namespace std_utils {

namespace {

std::string rangeText(const UriTextRangeA& range)
{
    if (range.first == nullptr || range.afterLast == nullptr) {
        return {};
    }
    return std::string(range.first, range.afterLast);
}

// Query items keep "no value" apart from "empty value", so that a bare key survives a merge as it
// was written.
using QueryItem = std::pair<std::string, std::optional<std::string>>;
using QueryItems = std::vector<QueryItem>;

struct QueryListDeleter {
    void operator()(UriQueryListA* list) const noexcept { uriFreeQueryListA(list); }
};

// Splits a query with "+" read as space and escapes decoded; the uriparser error code on failure.
int dissectQuery(const std::string& query, QueryItems& items)
{
    UriQueryListA* head = nullptr;
    int count = 0;
    const int result = uriDissectQueryMallocA(&head, &count, query.data(), query.data() + query.size());
    const std::unique_ptr<UriQueryListA, QueryListDeleter> list(head);
    if (result != URI_SUCCESS) {
        return result;
    }
    for (const UriQueryListA* item = head; item != nullptr; item = item->next) {
        items.emplace_back(item->key != nullptr ? item->key : "",
                           item->value != nullptr ? std::optional<std::string>(item->value) : std::nullopt);
    }
    return URI_SUCCESS;
}

std::string composeQuery(const QueryItems& items)
{
    std::vector<UriQueryListA> list(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        list[i].key = items[i].first.c_str();
        list[i].value = items[i].second ? items[i].second->c_str() : nullptr;
        list[i].next = i + 1 < items.size() ? &list[i + 1] : nullptr;
    }
    const UriQueryListA* head = list.empty() ? nullptr : list.data();
    int required = 0;
    int result = uriComposeQueryCharsRequiredA(head, &required);
    std::string composed;
    if (result == URI_SUCCESS) {
        composed.assign(static_cast<std::size_t>(required) + 1, '\0');
        int written = 0;
        result = uriComposeQueryA(composed.data(), head, required + 1, &written);
    }
    if (result != URI_SUCCESS) {
        throw attachStacktrace(std::runtime_error(fmt::format("URIParser error {} while composing query", result)));
    }
    composed.resize(std::strlen(composed.c_str()));
    return composed;
}

} // namespace

void URL::UriDeleter::operator()(UriUriStructA* uri) const noexcept
{
    uriFreeUriMembersA(uri);
    delete uri;
}

URL::URL() = default;

URL::URL(std::string text)
    : m_text(std::move(text))
{
    UriUriA parsed{};
    const char* errorPosition = nullptr;
    const int result = uriParseSingleUriA(&parsed, m_text.c_str(), &errorPosition);
    if (result != URI_SUCCESS) {
        // uriparser has released the record already.
        const auto offset = errorPosition != nullptr ? errorPosition - m_text.c_str() : 0;
        throw attachStacktrace(
            std::runtime_error(fmt::format("URIParser error {} while parsing URL '{}' at offset {}", result, m_text, offset)));
    }
    m_uri.reset(new UriUriA(parsed));
    // The record keeps its own copies of the texts, so that it stays valid when m_text moves or
    // changes (short strings move their characters).
    if (const int owned = uriMakeOwnerA(m_uri.get()); owned != URI_SUCCESS) {
        throw attachStacktrace(
            std::runtime_error(fmt::format("URIParser error {} while parsing URL '{}' at offset {}", owned, m_text, 0)));
    }

    m_scheme = rangeText(m_uri->scheme);
    m_host = rangeText(m_uri->hostText);
    if (m_uri->hostData.ip6 != nullptr) {
        m_host = fmt::format("[{}]", m_host);
    }
    m_port = rangeText(m_uri->portText);
    for (const UriPathSegmentA* segment = m_uri->pathHead; segment != nullptr; segment = segment->next) {
        m_path += '/';
        m_path += rangeText(segment->text);
    }
    m_query = rangeText(m_uri->query);
}

URL::URL(std::string text, const QueryParams& params)
    : URL(std::move(text))
{
    addQueryParams(params, true);
}

URL::URL(const URL& other)
{
    // The parsed record is never shared: a copy parses the text anew.
    if (other.m_uri) {
        URL parsed(other.m_text);
        swap(parsed);
    }
}

URL& URL::operator=(const URL& other)
{
    if (this != &other) {
        URL copy(other);
        swap(copy);
    }
    return *this;
}

URL::URL(URL&& other) noexcept { swap(other); }

URL& URL::operator=(URL&& other) noexcept
{
    if (this != &other) {
        URL taken(std::move(other));
        swap(taken);
    }
    return *this;
}

URL::~URL() = default;

void URL::swap(URL& other) noexcept
{
    m_text.swap(other.m_text);
    m_uri.swap(other.m_uri);
    m_scheme.swap(other.m_scheme);
    m_host.swap(other.m_host);
    m_port.swap(other.m_port);
    m_path.swap(other.m_path);
    m_query.swap(other.m_query);
}

std::optional<std::string> URL::getQueryParam(const char* key) const
{
    if (m_query.empty() || key == nullptr) {
        return std::nullopt;
    }
    QueryItems items;
    if (dissectQuery(m_query, items) != URI_SUCCESS) {
        return std::nullopt;
    }
    for (auto& [itemKey, value] : items) {
        if (itemKey == key) {
            return value ? std::move(*value) : std::string();
        }
    }
    return std::nullopt;
}

void URL::addQueryParams(const QueryParams& params, bool allowDuplicates)
{
    if (params.empty()) {
        return;
    }
    QueryItems items;
    if (!m_query.empty()) {
        if (const int result = dissectQuery(m_query, items); result != URI_SUCCESS) {
            throw attachStacktrace(
                std::runtime_error(fmt::format("URIParser error {} while dissecting query '{}'", result, m_query)));
        }
    }
    if (allowDuplicates) {
        items.insert(items.end(), params.begin(), params.end());
    } else {
        std::map<std::string, std::optional<std::string>> byKey;
        for (auto& [key, value] : items) {
            byKey[std::move(key)] = std::move(value);
        }
        for (const auto& [key, value] : params) {
            byKey[key] = value;
        }
        items.assign(byKey.begin(), byKey.end());
    }
    const std::string query = composeQuery(items);

    // The query sits between the first "?" and the fragment or the end. A URL without query gets
    // one in front of its fragment.
    std::string text = m_text;
    const std::size_t fragment = text.find('#');
    const std::size_t queryEnd = fragment == std::string::npos ? text.size() : fragment;
    const std::size_t mark = text.find('?');
    if (mark != std::string::npos && mark < queryEnd) {
        text.replace(mark + 1, queryEnd - mark - 1, query);
    } else {
        text.insert(queryEnd, "?" + query);
    }
    // Parsing the result again keeps the record consistent with the text; all other members
    // come out as they were.
    URL merged(std::move(text));
    swap(merged);
}

std::string URL::buildQuery(const QueryParams& params)
{
    const URL url(std::string(), params);
    std::string result = url.path();
    if (!url.query().empty()) {
        result += '?';
        result += url.query();
    }
    return result.empty() ? result : result.substr(1);
}

std::string_view URL::getDefaultPort() const
{
    if (m_scheme == "http" || m_scheme == "ws") {
        return "80";
    }
    if (m_scheme == "https" || m_scheme == "wss") {
        return "443";
    }
    return {};
}

} // namespace std_utils
