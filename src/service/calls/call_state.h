#pragma once

#include <QDebug>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/ticket.h"
#include "ipc/sdk_types.h"
#include "sdk/types/call_types.h"

namespace Zired {

// The identity of one call session: a process-wide sequence number drawn when a record is made.
class SessionId {
    Q_GADGET
    Q_PROPERTY(qint64 value READ value CONSTANT)
    Q_PROPERTY(bool valid READ isValid CONSTANT)

public:
    SessionId() = default;

    static SessionId next() { return SessionId(std_utils::Ticket<SessionId>::next()); }

    std::int64_t value() const { return static_cast<std::int64_t>(m_ticket.value()); }
    bool isValid() const { return m_ticket.isValid(); }
    std::size_t hash() const { return static_cast<std::size_t>(m_ticket.hash()); }

    friend bool operator==(const SessionId& a, const SessionId& b) { return a.m_ticket == b.m_ticket; }
    friend bool operator<(const SessionId& a, const SessionId& b) { return a.value() < b.value(); }

private:
    explicit SessionId(std_utils::Ticket<SessionId> ticket)
        : m_ticket(ticket)
    {
    }

    std_utils::Ticket<SessionId> m_ticket;
};

QDebug operator<<(QDebug debug, const SessionId& id);

// Where a call session stands; the application controller is the only one that moves it.
enum class SessionState : std::int32_t {
    NOT_INITIALIZED = 0,
    CONNECTING_OUT = 1,
    ACCEPTING_IN = 2,
    STARTING = 3,
    CONNECTING_IN = 4,
    PREPARED = 5,
    LOADING = 6,
    CONNECTED = 7,
    ON_HOLD = 8,
    POSTMORTEM_EARLY = 9,
    POSTMORTEM_LATE = 10,
};

// The case shown on the post-call screen: 0 none, -1 no specific case, else a messenger code.
using PostmortemCase = std::int32_t;

enum class PostCallAction : std::int32_t { REDIAL = 0, OPEN_CHAT = 1 };

enum class MediaDeviceType : std::int32_t { MICROPHONE = 0, SCREENCAST = 1, SPEAKER = 2, CAMERA = 3, DISPLAY = 4 };
using MediaAvailabilityFlags = std::uint16_t;

// What the call manager hands to each new call model.
struct CallConfig {
    std::string appId;
    bool gpuYuvToBgr = false;
    bool flag2 = false;
    bool flag3 = true;
    bool flag4 = false;
};

namespace Model {
class CallModel;
class CallPostmortemModel;
} // namespace Model

// One call request or call session of the service.
struct CallState {
    SessionId id = SessionId::next();
    SDK::ApiReqId reqId;
    SDK::CallConnectionTicket ticket;
    SDK::CallId callId;
    SDK::ApiUserId callerId;
    std::optional<SDK::MediaDeviceId> preferredMicro;
    std::optional<SDK::MediaDeviceId> preferredSpeaker;
    std::optional<SDK::MediaDeviceId> preferredCamera;
    std::optional<bool> microOn;
    std::optional<bool> cameraOn;
    std::optional<QString> callDescription;
    std::optional<QString> externalLink;
    QString targetId;
    QString targetDescription;
    bool isVideoCall = false;
    bool isIncomingCall = false;
    bool isGroupCall = false;
    bool isChatCall = false;
    bool callStartTsPending = true;
    bool inWaitingHall = false;
    bool selectDeviceById = false;
    bool holdByMe = false;
    std::optional<std::int32_t> networkQuality = 1;
    std::optional<std::int32_t> linkStatus = 1;
    SessionState sessionState = SessionState::NOT_INITIALIZED;
    // Set when the call is about to start.
    std::shared_ptr<Model::CallModel> callModel;
    // Set when the record is stored.
    std::shared_ptr<Model::CallPostmortemModel> postmortemModel;
};

} // namespace Zired

Q_DECLARE_METATYPE(Zired::SessionId)
