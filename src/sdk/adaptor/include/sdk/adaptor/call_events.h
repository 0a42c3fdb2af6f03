#pragma once

#include <QMetaType>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/types/media_keys.h"
#include "sdk/contracts/fast_call_hanguper.h"

namespace calls::api::dozova {

// Why an unanswered incoming call is hung up, as the calls REST API numbers it.
enum class HangupIncomingReason : std::uint8_t {
    UNKNOWN = 0,
    BUSY = 1,
    CANCELLED = 2,
    FAILED = 3,
    HUNGUP = 4,
    MISSED = 5,
    REJECTED = 6,
    REMOVED = 7,
    TIMEOUT = 8,
};

} // namespace calls::api::dozova

namespace calls {

// Reasons the REST API has no word for are sent as a rejection.
api::dozova::HangupIncomingReason toHangupIncomingReason(signaling::HangupReason reason);

} // namespace calls

namespace calls::events {

// How a call ended, as the calls core reports it.
struct EndOfCall {
    signaling::HangupReason reason = signaling::HangupReason::UNKNOWN;
    // False when a BUSY or REJECTED hang-up could not go out over signaling.
    bool hangupSentViaSignaling = true;
};

} // namespace calls::events

namespace circles::main_mem {

// A decoded picture in main memory. Copies share the pixels.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;
};

} // namespace circles::main_mem

// The stream key's alternatives have no ordering; the meta-type system must not look for one.
namespace QTypeTraits {
template <>
struct has_operator_less_than<calls::VideoStreamKeyCommon> : std::false_type {
};
} // namespace QTypeTraits

Q_DECLARE_METATYPE(calls::events::EndOfCall)
Q_DECLARE_METATYPE(circles::main_mem::Image)
