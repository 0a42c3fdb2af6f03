#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rudiv::callsserver {

enum class CallState { Called, Accepted, Rejected, Hungup };

std::string_view callStateText(CallState state);

struct User {
    std::int64_t uid = 0;
    std::string externalId;
    // "RURUD" for messenger users, "ANONYM" for anonymous logins.
    std::string externalType;
    // Empty for users that cannot log in (callees that no test registered).
    std::string authToken;
};

// A notification addressed to a participant, kept so that a reconnection can have it again.
struct KeptMessage {
    std::int64_t stamp = 0;
    boost::json::object message;
    bool delivered = false;
};

struct Participant {
    std::int64_t uid = 0;
    CallState state = CallState::Called;
    bool creator = false;
    // The conversation token that its signaling connection must present.
    std::string token;
    boost::json::object mediaSettings;
    // The peer that accepted the call, or until then the peer of its signaling connection.
    std::optional<std::int64_t> peerId;
    // The capability mask of its connect query, relayed with its acceptance.
    std::optional<std::string> capabilities;
    // Set by its "hold" commands.
    std::optional<bool> onHold;
    std::deque<KeptMessage> kept;
};

struct Conversation {
    std::string id;
    bool isVideo = false;
    // A callee has accepted.
    bool active = false;
    // Set once the conversation has closed: the reason given to the last parties.
    std::optional<std::string> endReason;
    std::vector<Participant> participants;

    Participant* participant(std::int64_t uid);
};

struct IncomingCall {
    std::string conversationId;
    std::int64_t calleeUid = 0;
    std::int64_t callerUid = 0;
    std::string callerExternalId;
    bool isVideo = false;
    std::optional<std::string> payload;
};

// What the server did, in order, for the test control port to read back.
class Journal {
public:
    // The entry gets "seq" and "kind" in front of its own members.
    void add(std::string_view kind, boost::json::object entry);
    // Entries whose "seq" is greater than the given one.
    boost::json::array since(std::int64_t seq) const;

private:
    std::deque<boost::json::object> m_entries;
    std::int64_t m_nextSeq = 1;
};

// A REST answer replaced by an API error (apiErrorCode) or an HTTP status (httpStatus).
struct RestFault {
    // Empty for any path.
    std::string path;
    int apiErrorCode = 0;
    int httpStatus = 0;
    int remaining = 1;
};

class Faults {
public:
    void addRestFault(RestFault fault);
    std::optional<RestFault> takeRestFault(std::string_view path);
    // An empty command name withholds the answers to any command.
    void addWithheldAnswers(std::string command, int count);
    bool takeWithheldAnswer(std::string_view command);

private:
    std::deque<RestFault> m_restFaults;
    std::deque<std::pair<std::string, int>> m_withheld;
};

struct ServerConfig {
    std::vector<std::string> applicationKeys;
    // The address that the URLs handed to clients name.
    std::string publicHost = "127.0.0.1";
    std::uint16_t signalingPort = 0;
    std::uint16_t stunPort = 0;
};

// Users, sessions, conversations and incoming calls of the stand-in server. Everything runs on the
// server's one network thread, so nothing here is locked.
class ServerState {
public:
    // Hands a finished message text to the participant's signaling connection; false when it has none.
    using Delivery = std::function<bool(const std::string& conversationId, std::int64_t uid, const std::string& text)>;

    explicit ServerState(ServerConfig config);

    ServerConfig& config() { return m_config; }
    void setDelivery(Delivery delivery) { m_delivery = std::move(delivery); }

    // Throws std::invalid_argument when the uid, the external id or the token is taken.
    const User& addUser(std::optional<std::int64_t> uid, std::optional<std::string> externalId, std::optional<std::string> token);
    const User& addAnonymousUser();
    const User* userByUid(std::int64_t uid) const;
    const User* userByToken(std::string_view token) const;
    // A call to someone the server does not know rings a user made for it, who can never log in.
    const User& userForExternalId(const std::string& externalId);

    bool knownApplicationKey(std::string_view key) const;
    std::string openSession(std::int64_t uid);
    std::optional<std::int64_t> sessionUser(std::string_view key) const;

    Conversation* conversation(std::string_view id);
    Conversation& startConversation(std::string id, std::int64_t callerUid, const std::vector<std::int64_t>& calleeUids,
                                    bool isVideo, std::optional<std::string> payload);
    const std::vector<IncomingCall>& incomingCalls() const { return m_incoming; }

    // The participant takes the call: the others hear "accepted-call".
    void accept(Conversation& conversation, std::int64_t uid, boost::json::object mediaSettings, std::int64_t peerId);
    // The participant leaves with the reason (a hang-up reason text): the others hear "hungup", and a
    // conversation left with fewer than two parties closes.
    void leave(Conversation& conversation, std::int64_t uid, CallState state, const std::string& reason);
    // A record gone stale: the participant's state in every open conversation changes and nobody
    // hears of it; the next "connection" carries it. How many records changed.
    int overwritePartyState(std::int64_t uid, CallState state);
    // Stamps the notification, keeps it for the participant and hands it over when it is connected;
    // from names the participant whose message the server relays.
    void notify(Conversation& conversation, Participant& target, std::string_view name, boost::json::object payload,
                std::optional<std::int64_t> from);

    // Nanoseconds since the epoch, rising with every call.
    std::int64_t nextStamp();
    static std::int64_t serverTimeMs();
    static std::string newSecret();
    std::string signalingUrl() const;
    boost::json::object stunServer() const;
    boost::json::object turnServer() const;

    Journal& journal() { return m_journal; }
    Faults& faults() { return m_faults; }

private:
    void closeConversation(Conversation& conversation, const std::string& reason);
    void forgetIncoming(const std::string& conversationId, std::optional<std::int64_t> calleeUid);

    ServerConfig m_config;
    Delivery m_delivery;
    std::map<std::int64_t, User> m_users;
    std::map<std::string, std::int64_t, std::less<>> m_sessions;
    std::map<std::string, Conversation, std::less<>> m_conversations;
    std::vector<IncomingCall> m_incoming;
    std::int64_t m_nextUid = 1000001;
    std::int64_t m_lastStamp = 0;
    Journal m_journal;
    Faults m_faults;
};

} // namespace rudiv::callsserver
