#pragma once

// The calls core's production environment of the session engine: the engine over the real
// conversation state and SDK state, the real WebRTC client, the calls REST API client and the
// signaling WebSocket client with its dispatcher. `SessionEngine<CoreEnv>` is instantiated once, in
// core_env.cpp; include this header to use it.
//
// The audio device module is the transport configuration's choice (tests and end-to-end runs give
// WebRTC's test device module); without one the session has no audio devices.

#include "core/api/calls_api.h"
#include "core/auth/auth_executor.h"
#include "core/engine/core_webrtc_client.h"
#include "core/engine/engine_conversation_state.h"
#include "core/engine/session_engine.h"
#include "core/engine/session_part2.h"
#include "core/engine/transport_init.h"
#include "core/signaling/message_dispatcher.h"
#include "core/signaling/websocket_client.h"
#include "core/state/display_layout.h"
#include "core/state/sdk_state.h"
#include "core/types/config/pms_config.h"
#include "core/types/config/ssl_verify_config.h"

#include <api/jsep.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace calls {

// The signaling WebSocket client as the engine holds it: joining lets the client go, which ends its
// network thread once the dispatcher no longer writes through it.
class CoreSignalingClient {
public:
    CoreSignalingClient(std::shared_ptr<signaling::WebSocketClient> client, signaling::MessageDispatcher& dispatcher)
        : m_client(std::move(client))
        , m_dispatcher(dispatcher)
    {
        m_dispatcher.setWebSocketClient(m_client);
    }

    bool connectAsync(const signaling::SignalingParams& params, std::int64_t peerId)
    {
        return m_client && m_client->connectAsync(params, peerId);
    }
    void stop()
    {
        if (m_client)
            m_client->stop();
    }
    // On the internal queue, where the dispatcher writes; never on the network thread.
    void join()
    {
        m_dispatcher.setWebSocketClient(nullptr);
        m_client.reset();
    }

private:
    std::shared_ptr<signaling::WebSocketClient> m_client;
    signaling::MessageDispatcher& m_dispatcher;
};

struct CoreApplicationConfig {
    bool externalIdKindEnabled = false;
    std::optional<signaling::ExternalType> externalIdKind;
    // 0 internal participant keys, 1 external ones, 2 the third kind.
    std::uint8_t commonKeyType = 0;
};

struct CoreTransportConfig : TransportConfig {
    // Makes each session's audio device module; empty: the session has none.
    transport::AudioDeviceModuleFactory audioDevices;
    transport::TransportSettings settings;
};

struct CoreSignalingConfig {
    std::string appVersion;
    std::string locale = "en";
    signaling::WebSocketClient::ClientDescription description{"desktop", "linux", false};
    std::optional<RTCWebSocketConfig> websocket;
    std::optional<SSLVerifyConfig> tls;
    std_utils::OCSPStatusCacheSPtr ocspStatusCache;
    std::uint16_t proxyPort = 0;
    std::optional<std::string> proxyHost;
};

// What the REST client stands on.
struct CoreApiServices {
    using AuthExecutor = AuthExecution;
    using CallAuthManager = calls::CallAuthManager;
    using FeatureConfig = calls::FeatureConfig;
    using EncodedConversationParams = std::string;
    static std::uint64_t capabilities(const FeatureConfig& features) { return features.toBitmask(); }
    static bool decode(const EncodedConversationParams& encoded, api::dozova::ConversationParams& params, std::string& token);
};

using CoreCallsAPI = CallsAPIImpl<CoreApiServices>;

struct CoreStateEnv {
    using Owner = ConversationStateOwnerBase;
    using ConversationState = EngineConversationState;
    using MessageDispatcher = signaling::MessageDispatcher;
    using WebRTCClient = CoreWebRTCClient;
    using DisplayLayout = calls::DisplayLayout;
    using EventDispatcher = calls::EventDispatcher;
    using MetricsManager = metrics::Manager;
    using ApplicationConfig = CoreApplicationConfig;
    using FeatureConfig = calls::FeatureConfig;
    static std::uint8_t commonKeyType(const ApplicationConfig& config) { return config.commonKeyType; }
    static std::size_t displayLayoutLimit(const FeatureConfig& features)
    {
        return static_cast<std::size_t>(features.maxVideoTrackSlotCount);
    }
};

struct CoreEnv {
    using SDKState = BasicSDKState<CoreStateEnv>;
    using CallsAPI = CoreCallsAPI;
    using WebRTCClient = CoreWebRTCClient;
    using SignalingClient = CoreSignalingClient;
    using ApplicationConfig = CoreApplicationConfig;
    using TransportConfig = CoreTransportConfig;
    using SignalingConfig = CoreSignalingConfig;
    using EncodedConversationParams = std::string;
    template <class Engine>
    using Part2 = SessionPart2<Engine>;

    static std::optional<api::dozova::ConversationParams> readConversationParams(std::string_view text);
    struct Encoded {
        std::string text;
        std::int32_t size = 0;
    };
    static Encoded encodeConversationParams(const api::dozova::ConversationParams& params);
    // The remote candidate of a "transmitted-data" record; empty (and logged) when it does not parse.
    static std::unique_ptr<webrtc::IceCandidateInterface> toIceCandidate(const signaling::IceCandidate& record,
                                                                         std::string_view context);
};

using CoreSessionEngine = SessionEngine<CoreEnv>;

extern template class SessionEngine<CoreEnv>;

// The video codecs of the media library's builder, configured by the engine's transport set-up.
std::shared_ptr<ConfigurableVideoCodecs> makeCoreVideoCodecs(const std::shared_ptr<circles::MainMemoryPool>& memoryPool,
                                                             std::weak_ptr<metrics::Manager> metrics = {});

} // namespace calls
