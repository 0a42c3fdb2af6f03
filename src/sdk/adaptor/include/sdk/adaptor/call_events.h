#pragma once

#include <QMetaType>

#include "circles/image.h"
#include "core/api/rest_records.h"
#include "core/engine/conversions.h"
#include "core/events/sdk_events.h"
#include "core/types/media_keys.h"
#include "sdk/contracts/fast_call_hanguper.h"

// The core's values that travel in the adaptor's queued signals.

// The stream key's alternatives have no ordering; the meta-type system must not look for one.
namespace QTypeTraits {
template <>
struct has_operator_less_than<calls::VideoStreamKeyCommon> : std::false_type {
};
} // namespace QTypeTraits

Q_DECLARE_METATYPE(calls::events::EndOfCall)
Q_DECLARE_METATYPE(circles::main_mem::Image)
