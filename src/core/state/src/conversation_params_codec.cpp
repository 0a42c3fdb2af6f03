#include "core/state/conversation_params_codec.h"

#include "core/types/json/json.h"

#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/hana/adapt_struct.hpp>
#include <lz4.h>
#include <openssl/evp.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>

namespace calls {

// The JSON layer; the member names are the keys.
struct QueuepollConversationParams {
    std::string srcp;
    std::string wse;
    std::optional<std::vector<std::string>> wsip;
    std::string tkn;
    std::string stne;
    std::string trne;
    std::string trnu;
    std::string trnp;
};

} // namespace calls

BOOST_HANA_ADAPT_STRUCT(calls::QueuepollConversationParams, srcp, wse, wsip, tkn, stne, trne, trnu, trnp);
CALLS_JSON_INSTANTIATE(calls::QueuepollConversationParams)

namespace calls {

namespace {

using EncodeContext = std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)>;

EncodeContext makeEncodeContext()
{
    EncodeContext context(EVP_ENCODE_CTX_new(), &EVP_ENCODE_CTX_free);
    if (!context)
        throw std::runtime_error("Failed to create EVP_ENCODE_CTX");
    return context;
}

std::string decodeBase64(const std::string& text)
{
    const std::size_t capacity = text.size() * 3 < 4 ? 0 : text.size() * 3 / 4;
    std::string out(capacity, '\0');
    auto context = makeEncodeContext();
    EVP_DecodeInit(context.get());
    int written = 0;
    if (EVP_DecodeUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) < 0)
        throw std::runtime_error("EVP_DecodeUpdate failed");
    int last = 0;
    if (EVP_DecodeFinal(context.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last) < 0)
        throw std::runtime_error("EVP_DecodeFinal failed");
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
    return out;
}

std::string encodeBase64(const std::string& block)
{
    const auto length = block.size();
    std::string out(length / 48 + (length + 2) / 3 * 4 + 10, '\0');
    auto context = makeEncodeContext();
    EVP_EncodeInit(context.get());
    int written = 0;
    if (EVP_EncodeUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(block.data()), static_cast<int>(length)) != 1 &&
        length != 0)
        throw std::runtime_error("EVP_EncodeUpdate failed");
    int last = 0;
    EVP_EncodeFinal(context.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last);
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
    return out;
}

std::string decompress(const std::string& block, std::int32_t size)
{
    if (size < 0)
        throw std::length_error("negative decompressed size");
    std::string text(static_cast<std::size_t>(size), '\0');
    const int produced = LZ4_decompress_safe(block.data(), text.data(), static_cast<int>(block.size()), size);
    if (produced < 0)
        throw std::runtime_error("LZ4 decompression failed");
    text.resize(static_cast<std::size_t>(produced));
    return text;
}

std::string compress(const std::string& text)
{
    const int bound = LZ4_compressBound(static_cast<int>(text.size()));
    if (bound < 0)
        throw std::length_error("LZ4 bound");
    std::string block(static_cast<std::size_t>(bound), '\0');
    const int size = LZ4_compress_default(text.data(), block.data(), static_cast<int>(text.size()), bound);
    if (size < 1)
        throw std::runtime_error("LZ4 compression failed");
    block.resize(static_cast<std::size_t>(size));
    return block;
}

// The signaling token and the TURN password never reach the log.
std::string masked(const std::string& text)
{
    static const std::regex secrets(R"re(("(?:tkn|trnp)"\s*:\s*")(?:[^"\\]|\\.)*")re");
    return std::regex_replace(text, secrets, "$1***\"");
}

// No trimming: empty pieces stay, as the server wrote them.
std::vector<std::string> splitUrls(const std::string& text)
{
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, text, [](char c) { return c == ','; });
    return pieces;
}

} // namespace

bool decodeConversationParams(api::dozova::ConversationParams& params, std::string& token,
                              const EncodedConversationParams& encoded)
{
    try {
        const auto text = decompress(decodeBase64(encoded.data), encoded.decompressedSize);
        spdlog::info("ConversationParams: decompressed: {}", masked(text));
        auto record = util::fromJSON<QueuepollConversationParams>(text);

        if (!record.stne.empty()) {
            auto urls = splitUrls(record.stne);
            if (!urls.empty())
                params.iceServers.push_back(api::dozova::IceServer{std::nullopt, std::move(urls), std::nullopt});
        }
        if (!record.trne.empty())
            params.iceServers.push_back(api::dozova::IceServer{record.trnp, splitUrls(record.trne), record.trnu});
        params.clientType = std::move(record.srcp);
        token = std::move(record.tkn);
        if (record.wse.empty() || params.iceServers.empty() || params.clientType.empty()) {
            spdlog::critical("Missing ConversationParams");
            return false;
        }
        params.endpoint = std_utils::URL(record.wse);
        if (record.wsip)
            params.extraTexts = std::move(record.wsip);
        return true;
    } catch (const StructCerealizationError& error) {
        spdlog::critical("Failed to parse conversation params in queuepoll format: {}", error.what());
    } catch (...) {
        spdlog::critical("Failed to parse conversation params in queuepoll format");
    }
    return false;
}

EncodedConversationParams encodeConversationParams(const std::string& endpoint,
                                                   const std::vector<api::dozova::IceServer>& iceServers,
                                                   const std::string& token, const std::string& clientType)
{
    try {
        QueuepollConversationParams record;
        record.srcp = clientType;
        record.wse = endpoint;
        record.tkn = token;
        for (const auto& server : iceServers) {
            if (server.urls.empty())
                continue;
            if (server.username && server.credential) {
                record.trne = boost::algorithm::join(server.urls, ",");
                record.trnu = *server.username;
                record.trnp = *server.credential;
            } else {
                record.stne = boost::algorithm::join(server.urls, ",");
            }
        }
        const auto json = util::toJSON(record);
        return EncodedConversationParams{encodeBase64(compress(json)), static_cast<std::int32_t>(json.size())};
    } catch (const std::exception& error) {
        spdlog::critical("Failed to encode conversation params: {}", error.what());
        throw;
    } catch (...) {
        spdlog::critical("Failed to encode conversation params");
        throw;
    }
}

} // namespace calls
