#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What the report server reads off the wire: multipart/form-data bodies and gzip members. Written
// from the formats' descriptions, apart from any client, so that the two cannot share a fault.
namespace rudiv::reportserver {

// A body the server cannot read; the request is journaled with the reason and refused.
struct MalformedInput : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct MultipartPart {
    std::string name;
    std::optional<std::string> fileName;
    std::string contentType;
    std::string content;
};

// The boundary parameter of a multipart content type; none when it is not multipart or has none.
std::optional<std::string> multipartBoundary(std::string_view contentType);

// Every part of a multipart/form-data body; throws MalformedInput for a body cut short, a part
// without headers or name, or a missing close delimiter.
std::vector<MultipartPart> readMultipart(std::string_view body, std::string_view boundary);

bool looksGzipped(std::string_view data);

// The contents of one gzip member; throws MalformedInput when it is damaged, cut short, followed by
// anything, or unpacks to more than limit bytes.
std::string gunzip(std::string_view data, std::size_t limit);

} // namespace rudiv::reportserver
