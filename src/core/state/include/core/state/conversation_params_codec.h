#pragma once

// The compact form of the conversation parameters that may come with an incoming call, so that the
// call can be joined without asking the REST API first: base64 (in lines of 64) of one LZ4 block
// of a compact JSON object with the keys "srcp", "wse", "wsip", "tkn", "stne", "trne", "trnu" and
// "trnp". Both functions keep no state and run on any thread.

#include "core/api/http_client.h"

#include <cstdint>
#include <string>
#include <vector>

namespace calls {

struct EncodedConversationParams {
    std::string data;
    // The JSON text's length: it bounds the decompression.
    std::int32_t decompressedSize = 0;
};

// Appends the ICE servers and fills the signaling part and the token. False, with a critical log,
// when the text cannot be read or the parameters are incomplete; what was read may stay written.
bool decodeConversationParams(api::dozova::ConversationParams& params, std::string& token,
                              const EncodedConversationParams& encoded);

// Only the last STUN and the last TURN entry survive. Failures are logged and thrown.
EncodedConversationParams encodeConversationParams(const std::string& endpoint,
                                                   const std::vector<api::dozova::IceServer>& iceServers,
                                                   const std::string& token, const std::string& clientType);

} // namespace calls
