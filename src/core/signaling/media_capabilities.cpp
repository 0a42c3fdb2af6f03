#include "core/signaling/media_capabilities.h"

namespace calls::signaling {

MediaCapabilities makeMediaCapabilities(const FeatureConfig& features, bool cameraSimulcastEnabled)
{
    MediaCapabilities capabilities;
    capabilities.audioMix = true;
    capabilities.transparentAudio = features.transparentAudioEnabled;
    capabilities.unifiedPlan = true;
    capabilities.onDemandTracks = true;
    capabilities.singleSession = true;
    capabilities.csrcAccessible = true;
    capabilities.videoTracksCount = static_cast<std::int32_t>(features.maxVideoTrackSlotCount);
    capabilities.producerNotificationDataChannelVersion = 7;
    capabilities.producerCommandDataChannelVersion = 2;
    capabilities.producerScreenDataChannelVersion = 1;
    capabilities.consumerScreenDataChannelVersion = 1;
    capabilities.asrDataChannelVersion = 1;
    capabilities.red = true;
    capabilities.fastScreenShare = true;
    if (features.enableFastScreencastOverRtp) {
        capabilities.consumerFastScreenShare = true;
        capabilities.consumerFastScreenShareQualityOnDemand = features.fastScreenShareQualityOnDemand;
    }
    if (features.enableAudioShare) {
        capabilities.audioShare = true;
    }
    if ((features.enableSimulcastSW || features.enableSimulcastHW) && cameraSimulcastEnabled) {
        capabilities.simulcast = true;
        capabilities.simulcastNativeOrder = true;
    }
    return capabilities;
}

} // namespace calls::signaling
