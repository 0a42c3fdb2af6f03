#pragma once

// What the client announces of its media in the "capabilities" object of the hold and
// allocate-consumer commands (not the connect query's mask).

#include "core/signaling/records.h"
#include "core/types/config/feature_config.h"

namespace calls::signaling {

using MediaCapabilities = Capabilities;

// Simulcast is announced only when the switches enable it and the caller allows it for this request;
// the decoder count and performance index are never sent.
MediaCapabilities makeMediaCapabilities(const FeatureConfig& features, bool cameraSimulcastEnabled);

} // namespace calls::signaling
