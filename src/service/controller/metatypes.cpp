#include <QMetaType>
#include <QString>

#include <optional>

#include "calls/call_state.h"
#include "controller/app_controller.h"
#include "foundation/optional_bool.h"
#include "ipc/sdk_types.h"

namespace Controllers {

namespace {

// Gives the type its id and makes `name` a second name of it unless it is its own name.
template <class T>
void registerUnder(const char* name)
{
    qRegisterMetaType<T>(QMetaObject::normalizedType(name));
}

void registerQStringAlias(const char* name) { registerUnder<QString>(name); }

} // namespace

// Queued requests carry their arguments under these names; they have to be known before the first
// connection exists.
void AppController::registerMetatypes()
{
    registerQStringAlias("SDK::ApiReqId");
    registerQStringAlias("SDK::ApiUserId");
    registerQStringAlias("SDK::ApiHost");
    registerUnder<std::optional<QString>>("std::optional<SDK::ApiReqId>");
    registerUnder<SDK::ApiUserToken>("SDK::ApiUserToken");
    registerUnder<std::optional<SDK::ApiUserToken>>("std::optional<SDK::ApiUserToken>");
    registerUnder<std::optional<SDK::CollectorSpecs>>("std::optional<SDK::CollectorSpecs>");
    registerUnder<SDK::WindowAction>("SDK::WindowAction");
    registerUnder<SDK::IncomingCallAction>("SDK::IncomingCallAction");
    registerUnder<SDK::ApiUserIdVec>("SDK::ApiUserIdVec");
    registerUnder<SDK::ApiContactEntityVec>("SDK::ApiContactEntityVec");
    registerUnder<SDK::ApiImageBlobVec>("SDK::ApiImageBlobVec");
    registerUnder<SDK::ApiProductSpecificDataVec>("SDK::ApiProductSpecificDataVec");
    registerUnder<SDK::ViewMode>("SDK::ViewMode");
    registerUnder<SDK::CameraStreamId>("SDK::CameraStreamId");
    registerUnder<std::optional<double>>("std::optional<double>");
    registerUnder<std::optional<int>>("std::optional<int>");
    registerUnder<std::optional<QString>>("std::optional<QString>");
    registerUnder<std_utils::OptionalBool>("std_utils::OptionalBool");
    registerUnder<Zired::SessionId>("Zired::SessionId");
    registerUnder<SDK::ParticipantEntityVec>("SDK::ParticipantEntityVec");
    registerUnder<SDK::DisplayMode>("SDK::DisplayMode");
    registerUnder<SDK::MediaDeviceType>("SDK::MediaDeviceType");
    registerUnder<SDK::CaptureState>("SDK::CaptureState");
    registerUnder<SDK::PartyState>("SDK::PartyState");
    // A variant holding the states can be walked and changed element by element.
    registerUnder<SDK::PartyStateVec>("SDK::PartyStateVec");
}

} // namespace Controllers
