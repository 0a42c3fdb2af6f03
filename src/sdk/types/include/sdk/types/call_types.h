#pragma once

#include <QDebug>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <variant>

#include "foundation/ticket.h"
#include "sdk/account/entity_id.h"
#include "sdk/contracts/fast_call_hanguper.h"
#include "sdk/contracts/sdk_error.h"
#include "settings/camera_types.h"
#include "settings/video_codecs_settings_manager.h"

namespace SDK {

// The id of one call in the calls SDK.
using CallId = QString;

// Identifies a call connection of the calls SDK from its creation until the call ends.
struct CallConnectionTicketImpl;
using CallConnectionTicket = std_utils::Ticket<CallConnectionTicketImpl>;

// Orders tickets by their sequence number, which is their order of creation.
struct TicketOrder {
    bool operator()(const CallConnectionTicket& a, const CallConnectionTicket& b) const
    {
        return a.isValid() != b.isValid() ? !a.isValid() : a.value() < b.value();
    }
};

using HangupReason = calls::signaling::HangupReason;

// The media the user chose for a call.
struct CallSelectedArgs {
    bool microphoneOn = false;
    bool cameraOn = false;

    friend bool operator==(const CallSelectedArgs&, const CallSelectedArgs&) = default;
};

// How the conversation of a new call is to be built; the SDK hands it to the call's conversation
// model without reading it.
struct ConversationOptions {
    friend bool operator==(const ConversationOptions&, const ConversationOptions&) = default;
};

using EntityIdSet = std::unordered_set<account::EntityId>;

struct CreateCallRegularConnectionInfo {
    EntityIdSet participants;
    ConversationOptions options;
    // Further members of the start request's JSON object, as text; may be empty.
    QString payload;
};

// A call whose conversation the messenger has set up already.
struct CreateCallFastConnectionInfo {
    EntityIdSet participants;
    ConversationOptions options;
    QString conversationId;
    std::optional<QString> joinLink;
    QString internalCallerParams;
};

using CreateCallConnectionInfo = std::variant<CreateCallRegularConnectionInfo, CreateCallFastConnectionInfo>;

struct IncomingConnectionInfo {
    CallId callId;
    std::optional<QString> conversationParams;
};

// An incoming call that arrived for the call this client is creating at the same moment.
struct ConcurrentIncomingConnectionInfo {
    CallId callId;
    QString conversationParams;
};

// How the calls SDK reads and writes the service's stored video settings.
struct SDKCallbacks {
    std::function<VideoSettings()> loadVideoSettings;
    std::function<VideoCodecs()> loadVideoCodecs;
    std::function<void(const VideoSettings&)> saveVideoSettings;
};

// Client capabilities as a host asks about them.
struct CapabilityFlags {
    bool base = false;
    bool addParticipant = false;
    bool p2pRelay = false;
    bool waitForAdmin = false;
    bool hold = false;

    friend bool operator==(const CapabilityFlags&, const CapabilityFlags&) = default;
};

// The client capability mask in upper-case hexadecimal, without prefix or leading zeros.
QString capabilitiesText(const CapabilityFlags& flags);

} // namespace SDK

QDebug operator<<(QDebug debug, const SDK::CallConnectionTicket& ticket);

Q_DECLARE_METATYPE(SDK::CallConnectionTicket)
Q_DECLARE_METATYPE(SDK::Error)
Q_DECLARE_METATYPE(SDK::HangupReason)
