#include "core/api/response_decoding.h"

#include "core/api/rest_forms.h"
#include "credential_redaction.h"
#include "foundation/json_body.h"

#include <boost/beast/http/status.hpp>
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/stream.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <stdexcept>

namespace calls::api::dozova {

using api::redactCredentials;
namespace http = boost::beast::http;

namespace {

template <class R>
R readRecord(const std::string& text)
{
    return calls::util::fromJSON<R>(text);
}

bool carriesApiError(const rapidjson::Document& document)
{
    // A root that is not an object is no error report; the result reader decides on it.
    return document.IsObject() && (document.HasMember("error_code") || document.HasMember("error_msg"));
}

[[noreturn]] void throwApiError(const std::string& text)
{
    spdlog::info("dozova::checkJsonAnswer(): Deserializing HTTP error");
    ApiError error;
    try {
        error = readRecord<ApiError>(text);
    } catch (const cereal::Exception& failure) {
        spdlog::error("dozova::checkJsonAnswer(): On HTTP error deserialization: {}", failure.what());
        throw;
    }
    throw std::runtime_error(fmt::format("HTTP {} {}", error.error_code, error.error_msg));
}

// Parses the body, keeping its text; a failure is logged once and passed on.
JsonBody parseBody(const std::string& text)
{
    spdlog::info("dozova::checkJsonAnswer(): Parsing HTTP response");
    JsonBody body;
    try {
        body.parse(text);
    } catch (const std::invalid_argument& failure) {
        // The parser quotes the body around the fault, which may hold a credential.
        spdlog::error("dozova::checkJsonAnswer(): On HTTP response parse: {}", redactCredentials(failure.what()));
        throw;
    }
    return body;
}

} // namespace

bool isSuccessStatus(unsigned status)
{
    const auto known = http::int_to_status(status);
    return known != http::status::unknown && http::to_status_class(known) == http::status_class::successful;
}

std::string statusErrorText(unsigned status, std::string_view reason)
{
    if (reason.empty()) {
        const auto phrase = http::obsolete_reason(http::int_to_status(status));
        return fmt::format("HTTP {} {}", status, std::string_view(phrase.data(), phrase.size()));
    }
    return fmt::format("HTTP {} {}", status, reason);
}

namespace {

// Returns the text to read the result from.
const std::string& checkJsonAnswer(const RestAnswer& answer)
{
    if (!isSuccessStatus(answer.status)) {
        throw std::runtime_error(statusErrorText(answer.status, answer.reason));
    }
    const JsonBody body = parseBody(answer.body);
    if (carriesApiError(body.document)) {
        throwApiError(answer.body);
    }
    spdlog::info("dozova::decodeJsonResponse(): Deserializing HTTP response");
    return answer.body;
}

} // namespace

template <class R>
R decodeJsonResponse(const RestAnswer& answer)
{
    const std::string& text = checkJsonAnswer(answer);
    try {
        return readRecord<R>(text);
    } catch (const cereal::Exception& failure) {
        spdlog::error("dozova::decodeJsonResponse(): On HTTP response deserialization: {}", failure.what());
        throw;
    }
}

TextMap decodeTextMapResponse(const RestAnswer& answer)
{
    const std::string& text = checkJsonAnswer(answer);
    try {
        std::string rewritten;
        const std::string_view document = meta::detail::documentText(text, rewritten);
        boost::iostreams::stream<boost::iostreams::array_source> stream(document.data(), document.size());
        meta::detail::InputArchiveHolder holder(stream);
        auto& ar = holder.archive();
        // The root object itself is the map: its first member has a name only when there is one.
        if (ar.getNodeName() == nullptr) {
            meta::detail::throwMemberFailure("JSON Parsing error - not a map");
        }
        TextMap entries;
        while (const char* key = ar.getNodeName()) {
            std::string name = key;
            std::string value;
            ar.loadValue(value);
            entries.emplace(std::move(name), std::move(value));
        }
        return entries;
    } catch (const StructCerealizationError& failure) {
        spdlog::error("dozova::decodeTextMapResponse(): On HTTP response deserialization: {}", failure.what());
        throw;
    } catch (const cereal::Exception& failure) {
        spdlog::error("dozova::decodeTextMapResponse(): On HTTP response deserialization: {}", failure.what());
        throw StructCerealizationError(failure.what());
    }
}

void checkEmptyResponse(const RestAnswer& answer)
{
    if (!isSuccessStatus(answer.status)) {
        throw std::runtime_error(statusErrorText(answer.status, answer.reason));
    }
    if (answer.body.empty()) {
        spdlog::info("dozova::checkEmptyResponse(): Empty HTTP response");
        return;
    }
    const JsonBody body = parseBody(answer.body);
    if (carriesApiError(body.document)) {
        throwApiError(answer.body);
    }
}

template AuthAnonymLoginResponse decodeJsonResponse<AuthAnonymLoginResponse>(const RestAnswer&);
template SystemGetInfoResponse decodeJsonResponse<SystemGetInfoResponse>(const RestAnswer&);
template EmptyResponse decodeJsonResponse<EmptyResponse>(const RestAnswer&);
template VOvivStartConversationResponse decodeJsonResponse<VOvivStartConversationResponse>(const RestAnswer&);
template VOvivJoinConversationByLinkResponse decodeJsonResponse<VOvivJoinConversationByLinkResponse>(const RestAnswer&);
template VOvivGetConversationParamsResponse decodeJsonResponse<VOvivGetConversationParamsResponse>(const RestAnswer&);
template VOvivGetExternalIdsByDozovaIdsResponse decodeJsonResponse<VOvivGetExternalIdsByDozovaIdsResponse>(const RestAnswer&);
template VOvivRemoveHistoryRecordsResponse decodeJsonResponse<VOvivRemoveHistoryRecordsResponse>(const RestAnswer&);

} // namespace calls::api::dozova
