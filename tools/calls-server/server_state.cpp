#include "server_state.h"

#include "wire.h"

#include <boost/json/serialize.hpp>
#include <openssl/rand.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

namespace rudiv::callsserver {

namespace json = boost::json;

namespace {

// Bounds on what the server keeps, so that a long run or a flood of requests cannot exhaust memory.
constexpr std::size_t kJournalLimit = 100000;
constexpr std::size_t kKeptMessagesLimit = 1000;

} // namespace

std::string_view callStateText(CallState state)
{
    switch (state) {
    case CallState::Called:
        return "CALLED";
    case CallState::Accepted:
        return "ACCEPTED";
    case CallState::Rejected:
        return "REJECTED";
    case CallState::Hungup:
        return "HUNGUP";
    }
    return "UNKNOWN";
}

Participant* Conversation::participant(std::int64_t uid)
{
    const auto found =
        std::find_if(participants.begin(), participants.end(), [uid](const Participant& p) { return p.uid == uid; });
    return found == participants.end() ? nullptr : &*found;
}

void Journal::add(std::string_view kind, json::object entry)
{
    json::object full{{"seq", m_nextSeq++}, {"kind", kind}};
    for (auto& member : entry)
        full.emplace(member.key(), std::move(member.value()));
    m_entries.push_back(std::move(full));
    if (m_entries.size() > kJournalLimit)
        m_entries.pop_front();
}

json::array Journal::since(std::int64_t seq) const
{
    json::array entries;
    for (const json::object& entry : m_entries) {
        if (entry.at("seq").as_int64() > seq)
            entries.push_back(entry);
    }
    return entries;
}

void Faults::addRestFault(RestFault fault)
{
    if (fault.remaining > 0)
        m_restFaults.push_back(std::move(fault));
}

std::optional<RestFault> Faults::takeRestFault(std::string_view path)
{
    for (auto it = m_restFaults.begin(); it != m_restFaults.end(); ++it) {
        if (!it->path.empty() && it->path != path)
            continue;
        RestFault taken = *it;
        if (--it->remaining <= 0)
            m_restFaults.erase(it);
        return taken;
    }
    return std::nullopt;
}

void Faults::addWithheldAnswers(std::string command, int count)
{
    if (count > 0)
        m_withheld.emplace_back(std::move(command), count);
}

bool Faults::takeWithheldAnswer(std::string_view command)
{
    for (auto it = m_withheld.begin(); it != m_withheld.end(); ++it) {
        if (!it->first.empty() && it->first != command)
            continue;
        if (--it->second <= 0)
            m_withheld.erase(it);
        return true;
    }
    return false;
}

ServerState::ServerState(ServerConfig config)
    : m_config(std::move(config))
{
}

const User& ServerState::addUser(std::optional<std::int64_t> uid, std::optional<std::string> externalId,
                                 std::optional<std::string> token)
{
    if (uid && (*uid <= 0 || m_users.contains(*uid)))
        throw std::invalid_argument("uid is taken or not positive");
    while (!uid && m_users.contains(m_nextUid))
        ++m_nextUid;
    User user;
    user.uid = uid ? *uid : m_nextUid++;
    user.externalId = externalId ? *externalId : std::to_string(user.uid);
    user.externalType = "RURUD";
    user.authToken = token ? *token : newSecret();
    for (const auto& [key, other] : m_users) {
        if (other.externalId == user.externalId)
            throw std::invalid_argument("external id is taken");
        if (!user.authToken.empty() && other.authToken == user.authToken)
            throw std::invalid_argument("token is taken");
    }
    if (user.authToken.empty())
        throw std::invalid_argument("token is empty");
    return m_users.emplace(user.uid, std::move(user)).first->second;
}

const User& ServerState::addAnonymousUser()
{
    while (m_users.contains(m_nextUid))
        ++m_nextUid;
    User user;
    user.uid = m_nextUid++;
    user.externalId = "anonym-" + std::to_string(user.uid);
    user.externalType = "ANONYM";
    return m_users.emplace(user.uid, std::move(user)).first->second;
}

const User* ServerState::userByUid(std::int64_t uid) const
{
    const auto found = m_users.find(uid);
    return found == m_users.end() ? nullptr : &found->second;
}

const User* ServerState::userByToken(std::string_view token) const
{
    if (token.empty())
        return nullptr;
    for (const auto& [uid, user] : m_users) {
        if (user.authToken == token)
            return &user;
    }
    return nullptr;
}

const User& ServerState::userForExternalId(const std::string& externalId)
{
    for (const auto& [uid, user] : m_users) {
        if (user.externalId == externalId)
            return user;
    }
    while (m_users.contains(m_nextUid))
        ++m_nextUid;
    User user;
    user.uid = m_nextUid++;
    user.externalId = externalId;
    user.externalType = "RURUD";
    spdlog::info("ServerState::userForExternalId(): user {} made for the unknown external id", user.uid);
    return m_users.emplace(user.uid, std::move(user)).first->second;
}

bool ServerState::knownApplicationKey(std::string_view key) const
{
    return std::find(m_config.applicationKeys.begin(), m_config.applicationKeys.end(), key) != m_config.applicationKeys.end();
}

std::string ServerState::openSession(std::int64_t uid)
{
    std::string key = newSecret();
    m_sessions.emplace(key, uid);
    return key;
}

std::optional<std::int64_t> ServerState::sessionUser(std::string_view key) const
{
    const auto found = m_sessions.find(key);
    if (found == m_sessions.end())
        return std::nullopt;
    return found->second;
}

Conversation* ServerState::conversation(std::string_view id)
{
    const auto found = m_conversations.find(id);
    return found == m_conversations.end() ? nullptr : &found->second;
}

Conversation& ServerState::startConversation(std::string id, std::int64_t callerUid, const std::vector<std::int64_t>& calleeUids,
                                             bool isVideo, std::optional<std::string> payload)
{
    Conversation conversation;
    conversation.id = id;
    conversation.isVideo = isVideo;

    Participant caller;
    caller.uid = callerUid;
    caller.state = CallState::Accepted;
    caller.creator = true;
    caller.token = newSecret();
    caller.mediaSettings = {{"isAudioEnabled", true}, {"isVideoEnabled", isVideo}};
    conversation.participants.push_back(std::move(caller));

    const User* callerUser = userByUid(callerUid);
    for (std::int64_t calleeUid : calleeUids) {
        if (calleeUid == callerUid || conversation.participant(calleeUid))
            continue;
        Participant callee;
        callee.uid = calleeUid;
        callee.token = newSecret();
        conversation.participants.push_back(std::move(callee));
        m_incoming.push_back({id, calleeUid, callerUid, callerUser ? callerUser->externalId : std::string(), isVideo, payload});
    }
    return m_conversations.emplace(id, std::move(conversation)).first->second;
}

void ServerState::accept(Conversation& conversation, std::int64_t uid, json::object mediaSettings, std::int64_t peerId)
{
    Participant* party = conversation.participant(uid);
    if (!party)
        return;
    party->state = CallState::Accepted;
    party->mediaSettings = std::move(mediaSettings);
    party->peerId = peerId;
    conversation.active = true;
    forgetIncoming(conversation.id, uid);
    const json::object payload = wire::acceptedCall(*party);
    for (Participant& other : conversation.participants) {
        if (other.uid != uid)
            notify(conversation, other, "accepted-call", payload, uid);
    }
}

void ServerState::leave(Conversation& conversation, std::int64_t uid, CallState state, const std::string& reason)
{
    Participant* party = conversation.participant(uid);
    if (!party || party->state == CallState::Rejected || party->state == CallState::Hungup)
        return;
    party->state = state;
    forgetIncoming(conversation.id, uid);
    const json::object payload = wire::hungup(*party, reason);
    for (Participant& other : conversation.participants) {
        if (other.uid != uid && (other.state == CallState::Called || other.state == CallState::Accepted))
            notify(conversation, other, "hungup", payload, uid);
    }
    const auto inCall =
        std::count_if(conversation.participants.begin(), conversation.participants.end(),
                      [](const Participant& p) { return p.state == CallState::Called || p.state == CallState::Accepted; });
    if (inCall < 2)
        closeConversation(conversation, reason);
}

int ServerState::overwritePartyState(std::int64_t uid, CallState state)
{
    int changed = 0;
    for (auto& [id, conversation] : m_conversations) {
        Participant* party = conversation.participant(uid);
        if (party && !conversation.endReason) {
            party->state = state;
            ++changed;
        }
    }
    return changed;
}

void ServerState::closeConversation(Conversation& conversation, const std::string& reason)
{
    if (conversation.endReason)
        return;
    conversation.endReason = reason;
    forgetIncoming(conversation.id, std::nullopt);
    for (Participant& party : conversation.participants) {
        if (party.state == CallState::Called || party.state == CallState::Accepted)
            notify(conversation, party, "closed-conversation", wire::closedConversation(reason), std::nullopt);
    }
    spdlog::info("ServerState::closeConversation(): a conversation closed with {}", reason);
}

void ServerState::forgetIncoming(const std::string& conversationId, std::optional<std::int64_t> calleeUid)
{
    std::erase_if(m_incoming, [&](const IncomingCall& call) {
        return call.conversationId == conversationId && (!calleeUid || call.calleeUid == *calleeUid);
    });
}

void ServerState::notify(Conversation& conversation, Participant& target, std::string_view name, json::object payload,
                         std::optional<std::int64_t> from)
{
    KeptMessage kept;
    kept.stamp = nextStamp();
    kept.message = wire::notification(kept.stamp, name, std::move(payload));
    kept.delivered = m_delivery && m_delivery(conversation.id, target.uid, json::serialize(kept.message));
    if (from) {
        m_journal.add("relay",
                      {{"conversation", conversation.id},
                       {"from", *from},
                       {"to", target.uid},
                       {"notification", name},
                       {"delivered", kept.delivered},
                       {"message", kept.message}});
    }
    target.kept.push_back(std::move(kept));
    if (target.kept.size() > kKeptMessagesLimit)
        target.kept.pop_front();
}

std::int64_t ServerState::nextStamp()
{
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    m_lastStamp = std::max(now, m_lastStamp + 1);
    return m_lastStamp;
}

std::int64_t ServerState::serverTimeMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string ServerState::newSecret()
{
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

std::string ServerState::signalingUrl() const
{
    return "wss://" + m_config.publicHost + ":" + std::to_string(m_config.signalingPort) + "/ws";
}

json::object ServerState::stunServer() const
{
    return {{"urls", json::array{"stun:" + m_config.publicHost + ":" + std::to_string(m_config.stunPort)}}};
}

json::object ServerState::turnServer() const
{
    // WebRTC refuses an ICE server without URLs; this one answers allocations with an error, so the
    // client goes on with its host and server-reflexive candidates.
    return {{"credential", "calls-server"},
            {"urls", json::array{"turn:" + m_config.publicHost + ":" + std::to_string(m_config.stunPort) + "?transport=udp"}},
            {"username", "calls-server"}};
}

} // namespace rudiv::callsserver
