#include "wire_reading.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace rudiv::reportserver {

namespace {

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The value of a parameter of a header value such as `form-data; name="file"; filename="a.gz"`,
// quoted or a bare token.
std::optional<std::string> headerParameter(std::string_view value, std::string_view wanted)
{
    std::size_t at = value.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = trim(value.substr(at + 1));
        const std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string name = lower(trim(rest.substr(0, equals)));
        rest = rest.substr(equals + 1);
        std::string parameter;
        std::size_t consumed = 0;
        if (!rest.empty() && rest.front() == '"') {
            std::size_t i = 1;
            for (; i < rest.size() && rest[i] != '"'; ++i) {
                if (rest[i] == '\\' && i + 1 < rest.size())
                    ++i;
                parameter += rest[i];
            }
            if (i >= rest.size())
                return std::nullopt;
            consumed = i + 1;
        } else {
            consumed = std::min(rest.find(';'), rest.size());
            parameter = std::string(trim(rest.substr(0, consumed)));
        }
        if (name == wanted)
            return parameter;
        const std::size_t next = rest.find(';', consumed);
        at = next == std::string_view::npos ? next : value.size() - rest.size() + next;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType)
{
    if (lower(contentType.substr(0, 10)) != "multipart/")
        return std::nullopt;
    std::optional<std::string> boundary = headerParameter(contentType, "boundary");
    if (boundary && (boundary->empty() || boundary->size() > 70))
        return std::nullopt;
    return boundary;
}

std::vector<MultipartPart> readMultipart(std::string_view body, std::string_view boundary)
{
    const std::string delimiter = "--" + std::string(boundary);
    const std::string separator = "\r\n" + delimiter;
    // The first delimiter may follow a preamble, which is ignored.
    std::size_t at = body.substr(0, delimiter.size()) == delimiter ? 0 : body.find(separator);
    if (at == std::string_view::npos)
        throw MalformedInput("no multipart delimiter");
    at += at == 0 ? delimiter.size() : separator.size();

    std::vector<MultipartPart> parts;
    for (;;) {
        if (body.substr(at, 2) == "--")
            return parts;
        if (body.substr(at, 2) != "\r\n")
            throw MalformedInput("a multipart delimiter is not followed by a line end");
        at += 2;
        const std::size_t headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string_view::npos)
            throw MalformedInput("a multipart part has no end of headers");
        const std::size_t contentEnd = body.find(separator, headersEnd + 4);
        if (contentEnd == std::string_view::npos)
            throw MalformedInput("a multipart part is not closed");

        MultipartPart part;
        std::optional<std::string> name;
        std::string_view headers = body.substr(at, headersEnd - at);
        while (!headers.empty()) {
            const std::size_t lineEnd = std::min(headers.find("\r\n"), headers.size());
            const std::string_view line = headers.substr(0, lineEnd);
            headers.remove_prefix(std::min(lineEnd + 2, headers.size()));
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                throw MalformedInput("a multipart header has no colon");
            const std::string field = lower(trim(line.substr(0, colon)));
            const std::string_view value = trim(line.substr(colon + 1));
            if (field == "content-disposition") {
                name = headerParameter(value, "name");
                part.fileName = headerParameter(value, "filename");
            } else if (field == "content-type") {
                part.contentType = std::string(value);
            }
        }
        if (!name)
            throw MalformedInput("a multipart part has no name");
        part.name = std::move(*name);
        part.content = std::string(body.substr(headersEnd + 4, contentEnd - headersEnd - 4));
        parts.push_back(std::move(part));
        at = contentEnd + separator.size();
    }
}

bool looksGzipped(std::string_view data)
{
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f && static_cast<unsigned char>(data[1]) == 0x8b;
}

std::string gunzip(std::string_view data, std::size_t limit)
{
    z_stream stream{};
    // 16 + window bits: a gzip wrapper, nothing else.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw MalformedInput("zlib cannot start");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    std::array<char, 16384> buffer{};
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = buffer.size() - stream.avail_out;
        if (out.size() + produced > limit) {
            inflateEnd(&stream);
            throw MalformedInput("a gzip member unpacks to more than " + std::to_string(limit) + " bytes");
        }
        out.append(buffer.data(), produced);
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    const std::size_t left = stream.avail_in;
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw MalformedInput("a gzip member is damaged or cut short");
    if (left != 0)
        throw MalformedInput("bytes follow a gzip member");
    return out;
}

} // namespace rudiv::reportserver
