#pragma once

// What the conversation state asks of its owner: the call's key factory, the local media of the
// transport, the refresh and removal of participants, and its server requests. `Callbacks<Command, void>` is the signaling
// layer's set of callbacks (sent, response, error) of one command.

#include "core/state/key_factory.h"
#include "core/types/participant_key.h"

#include <cstdint>
#include <tuple>

namespace calls {

namespace detail {

template <template <class...> class Callbacks, class... Commands>
class SendSlots;

template <template <class...> class Callbacks>
class SendSlots<Callbacks> {
public:
    virtual ~SendSlots() = default;

protected:
    void sendAsync() = delete;
};

template <template <class...> class Callbacks, class Command, class... Rest>
class SendSlots<Callbacks, Command, Rest...> : public SendSlots<Callbacks, Rest...> {
public:
    using SendSlots<Callbacks, Rest...>::sendAsync;
    virtual void sendAsync(const Command& command, Callbacks<Command, void> callbacks) = 0;
};

} // namespace detail

template <template <class...> class CommandCallbacks, class... Commands>
class ConversationStateOwner : public detail::SendSlots<CommandCallbacks, Commands...> {
public:
    using RequestCommands = std::tuple<Commands...>;
    template <class Command>
    using Callbacks = CommandCallbacks<Command, void>;

    virtual const KeyFactory& getKeyFactory() const = 0;
    virtual const std::uint8_t& getCommonKeyType() const = 0;
    virtual void setMicrophoneEnabled(bool enabled) = 0;
    virtual void setCameraEnabled(bool enabled) = 0;
    virtual void setFastScreencastEnabled(bool enabled) = 0;
    virtual void setScreencastEnabled(bool enabled) = 0;
    virtual void requestPeerUpdate(ParticipantKeyInternal key) = 0;
    using detail::SendSlots<CommandCallbacks, Commands...>::sendAsync;
    virtual void eraseParticipant(const ParticipantKeyInternal& key) = 0;
};

} // namespace calls
