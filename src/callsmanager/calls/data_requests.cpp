// The service's data requests, answered from the messenger's providers or passed to its observers.

#include <fmt/format.h>

#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "calls/ids.h"
#include "link/logged_users.h"
#include "calls/rpc_data_provider.h"
#include "foundation/check_exception.h"
#include "foundation/url.h"
#include "log.h"

namespace Calls::Native {
namespace {

constexpr const char* kSource = "components/calls/native/src/rpc/rpc_data_provider";
constexpr const char* kCategory = "Calls::RpcDataProvider";
// Lines about missing providers and calls.
constexpr const char* kShortCategory = "RpcDataProvider";

#define DATA_LOG(severity, function, ...) CALLS_LOG(::Logger::Severity::severity, kCategory, kSource, function, __VA_ARGS__)
#define SHORT_LOG(severity, function, ...) CALLS_LOG(::Logger::Severity::severity, kShortCategory, kSource, function, __VA_ARGS__)

constexpr int kNameCases = 6;

// Empty when the text is no URL or names no host.
std::string hostOf(const std::string& endpoint)
{
    try {
        return std_utils::URL(endpoint).host();
    } catch (...) {
        return {};
    }
}

std::vector<calls::sdk::CasedName> allCases(const std::string& name)
{
    std::vector<calls::sdk::CasedName> names;
    names.reserve(kNameCases);
    for (int nameCase = 0; nameCase < kNameCases; ++nameCase) {
        names.push_back({nameCase, name});
    }
    return names;
}

calls::sdk::UserInfo toSdkUser(const UserInfo& user, const std::map<OvTypes::ContactId, std::string>& productData)
{
    calls::sdk::UserInfo info;
    info.userId = fmt::format("{}", user.contactId.value());
    info.firstNames = allCases(user.firstName);
    info.lastNames = allCases(user.lastName);
    info.gender = user.gender <= 2 ? user.gender : 0;
    info.avatars.push_back({0, user.avatarUrl, std::nullopt});
    if (const auto found = productData.find(user.contactId); found != productData.end()) {
        info.productSpecificData = found->second;
    }
    return info;
}

calls::sdk::UserInfo toSdkCandidate(const CallParticipantCandidate& candidate)
{
    calls::sdk::UserInfo info;
    const std::string* picture = nullptr;
    const std::string* name = nullptr;
    if (candidate.isChat) {
        info.userId = IdSerializer::saveChatId(candidate.chatId);
        picture = &candidate.chatAvatarUrl;
        name = &candidate.chatTitle;
        info.chatValue = candidate.chatValue;
    } else {
        info.userId = IdSerializer::saveContactId(candidate.contactId);
        picture = &candidate.avatarUrl;
        name = &candidate.name;
    }
    info.firstNames.push_back({0, *name});
    info.flag = candidate.flag;
    info.avatars.push_back({0, *picture, std::nullopt});
    info.extraValue = candidate.extraValue;
    return info;
}

// Runs a step that calls back into the messenger; what it throws is logged, not passed back.
template <class Step>
void guarded(const char* function, Step step) noexcept
{
    try {
        step();
    } catch (...) {
        CALLS_LOG(Logger::Severity::Error, kShortCategory, kSource, function, "{}", Utilities::GetCurrentExceptionInfo());
    }
}

} // namespace

void RpcDataProvider::processNeedCallTokenRequest(const calls::sdk::NeedCallToken& request)
{
    DATA_LOG(Info, "processNeedCallTokenRequest", "SDK is requesting token for user - {}", request.userId);
    const auto user = toUserId(request.userId);
    if (user.value() <= 0) {
        DATA_LOG(Error, "processNeedCallTokenRequest", "Invalid userId from SDK!");
        return;
    }
    const auto provider = getProvider(user);
    if (!provider) {
        SHORT_LOG(Error, "processNeedCallTokenRequest", "Provider for user ({}) is not registered!", user.value());
        return;
    }
    provider->requestCallToken(
        request.mayUseCached, [weak = weak_from_this(), userId = request.userId](CallsConfiguration configuration) {
            guarded("operator()", [&] {
                const auto self = weak.lock();
                if (!self) {
                    return;
                }
                calls::sdk::DataCallToken token;
                token.userId = userId;
                token.host = hostOf(configuration.endpoint);
                token.userToken = std::move(configuration.userToken);
                token.appKey = std::string(self->m_constantsProvider->appKey());
                if (configuration.sessionInfo) {
                    token.sessionInfo =
                        calls::sdk::SessionInfo{configuration.sessionInfo->sessionKey, configuration.sessionInfo->sessionNumber};
                }
                if (token.host.empty()) {
                    CALLS_LOG(Logger::Severity::Error, kCategory, kSource, "operator()",
                              "CallsConfiguration with incorrect endpoint!");
                }
                self->provideDataToSdk(token);
            });
        });
}

void RpcDataProvider::processStoreSessionRequest(const calls::sdk::StoreSession& request)
{
    DATA_LOG(Info, "processStoreSessionRequest", "SDK is requesting session store for user - {}", request.userId);
    const auto user = toUserId(request.userId);
    if (user.value() <= 0) {
        DATA_LOG(Error, "processStoreSessionRequest", "Invalid userId from SDK!");
        return;
    }
    const auto provider = getProvider(user);
    if (!provider) {
        SHORT_LOG(Error, "processStoreSessionRequest", "Provider for user ({}) is not registered!", user.value());
        return;
    }
    provider->storeSession(SessionInfo{request.sessionKey, request.sessionNumber});
}

void RpcDataProvider::processNeedUsersInfoRequest(const calls::sdk::NeedUsersInfo& request)
{
    DATA_LOG(Info, "processNeedUsersInfoRequest", "SDK is requesting users info");
    if (request.userIds.empty()) {
        return;
    }
    std::optional<OvTypes::ContactId> owner;
    if (!request.ownerId.empty()) {
        owner = toUserId(request.ownerId);
        if (owner->value() < 1) {
            DATA_LOG(Error, "processNeedUsersInfoRequest", "Invalid ownerId from SDK!");
            return;
        }
    }
    const auto provider = getProvider(owner);
    if (!provider) {
        SHORT_LOG(Error, "processNeedUsersInfoRequest", "Provider for user ({}) is not registered!",
                  owner ? fmt::format("{}", owner->value()) : std::string("N/A"));
        return;
    }
    std::vector<OvTypes::ContactId> ids;
    ids.reserve(request.userIds.size());
    for (const auto& text : request.userIds) {
        ids.push_back(toUserId(text));
    }
    provider->requestProductSpecificData(
        ids,
        [provider, weak = weak_from_this(), ownerId = request.ownerId,
         ids](std::map<OvTypes::ContactId, std::string> productData) {
            guarded("operator()", [&] {
                provider->requestUsersInfo(ids,
                                           [weak, productData = std::move(productData), ownerId](std::vector<UserInfo> users) {
                                               guarded("operator()", [&] {
                                                   const auto self = weak.lock();
                                                   if (!self) {
                                                       return;
                                                   }
                                                   calls::sdk::DataUsersInfo info;
                                                   info.ownerId = ownerId;
                                                   info.users.reserve(users.size());
                                                   for (const auto& user : users) {
                                                       info.users.push_back(toSdkUser(user, productData));
                                                   }
                                                   self->provideDataToSdk(info);
                                               });
                                           });
            });
        });
}

void RpcDataProvider::processNeedCandidatesInfoRequest(const calls::sdk::NeedContactList& request)
{
    const auto user = toUserId(request.userId);
    const auto provider = getProvider(user);
    if (!provider) {
        SHORT_LOG(Error, "processNeedCandidatesInfoRequest", "Provider for user ({}) is not registered!", user.value());
        return;
    }
    provider->requestCallCandidates(
        [weak = weak_from_this(), provider, sessionId = request.sessionId](std::vector<CallParticipantCandidate> candidates) {
            guarded("operator()", [&] {
                if (weak.expired()) {
                    return;
                }
                calls::sdk::DataContactListPage page;
                page.sessionId = sessionId;
                std::map<OvTypes::ContactId, std::size_t> positions;
                std::vector<OvTypes::ContactId> contactIds;
                for (const auto& candidate : candidates) {
                    if (!candidate.isChat) {
                        positions.insert_or_assign(candidate.contactId, page.contacts.size());
                        contactIds.push_back(candidate.contactId);
                    }
                    page.contacts.push_back(toSdkCandidate(candidate));
                }
                if (contactIds.empty()) {
                    if (const auto self = weak.lock()) {
                        self->provideDataToSdk(page);
                    }
                    return;
                }
                provider->requestProductSpecificData(
                    contactIds,
                    [weak, page = std::move(page),
                     positions = std::move(positions)](std::map<OvTypes::ContactId, std::string> productData) mutable {
                        guarded("operator()", [&] {
                            const auto self = weak.lock();
                            if (!self) {
                                return;
                            }
                            for (auto& [id, text] : productData) {
                                if (const auto found = positions.find(id); found != positions.end()) {
                                    page.contacts[found->second].productSpecificData = std::move(text);
                                }
                            }
                            self->provideDataToSdk(page);
                        });
                    });
            });
        });
}

std::optional<OvTypes::ContactId> RpcDataProvider::callUser(const std::string& callId, const char* notFoundText) const
{
    const auto user = m_userIdProvider->getUserIdByCallId(callId);
    if (!user) {
        SHORT_LOG(Error, "callUser", fmt::runtime(notFoundText), callId);
    }
    return user;
}

void RpcDataProvider::processCreateCallLink(const calls::sdk::CreateCallLink& request)
{
    inCallsThread(
        [](const std::shared_ptr<RpcDataProvider>& self, const std::string& callId) {
            guarded("processCreateCallLink", [&] {
                const auto user =
                    self->callUser(callId, "CreateCallLink request failed cause userId for callId: '{}' not found!");
                if (user) {
                    self->m_callNotificationsStorage->invokeObservers<&ICallNotificationsObserver::onNeedCreateCallLink>(*user,
                                                                                                                         callId);
                }
            });
        },
        request.callId);
}

void RpcDataProvider::processAddPartiesToCall(const calls::sdk::AddPartiesToCall& request)
{
    inCallsThread(
        [](const std::shared_ptr<RpcDataProvider>& self, const calls::sdk::AddPartiesToCall& parties) {
            guarded("processAddPartiesToCall", [&] {
                const auto user =
                    self->callUser(parties.callId, "AddPartiesToCall request failed cause userId for callId: '{}' not found!");
                if (!user) {
                    return;
                }
                CallCandidatesData data;
                data.contextText = parties.contextText;
                if (!parties.contextText.empty()) {
                    for (const auto& id : parties.partyIds) {
                        if (const auto contact = IdSerializer::getContactId(id); contact.value() > 0) {
                            data.contacts.push_back(contact);
                        }
                        if (const auto chat = IdSerializer::getChatId(id);
                            chat.value() != std::numeric_limits<std::int64_t>::max()) {
                            data.chats.push_back(chat);
                        }
                    }
                }
                self->m_callNotificationsStorage->invokeObservers<&ICallNotificationsObserver::onAddParticipants>(
                    *user, parties.callId, data);
            });
        },
        request);
}

void RpcDataProvider::notifyNetworkQualityChanged(const calls::sdk::NetworkQualityInfo& request)
{
    inCallsThread(
        [](const std::shared_ptr<RpcDataProvider>& self, const calls::sdk::NetworkQualityInfo& info) {
            guarded("notifyNetworkQualityChanged", [&] {
                const auto user = self->callUser(
                    info.callId, "NetworkQualityInfo notification failed cause userId for callId: '{}' not found!");
                if (!user) {
                    return;
                }
                if (info.networkQuality) {
                    SHORT_LOG(Warning, "notifyNetworkQualityChanged", "Network quality: {}", *info.networkQuality);
                    self->m_callNotificationsStorage->invokeObservers<&ICallNotificationsObserver::onNetworkQualityChanged>(
                        *user, info.callId, std::int32_t{*info.networkQuality == 1 ? 1 : 0});
                }
                if (info.linkStatus) {
                    SHORT_LOG(Warning, "notifyNetworkQualityChanged", "Link status: {}", *info.linkStatus);
                    self->m_callNotificationsStorage->invokeObservers<&ICallNotificationsObserver::onLinkStatusChanged>(
                        *user, info.callId, std::int32_t{*info.linkStatus == 1 ? 1 : 0});
                }
            });
        },
        request);
}

void RpcDataProvider::processNeedOpenDialogWithContact(const std::string& contact)
{
    const auto contactId = OvTypes::ContactId::fromString(contact);
    std::vector<OvTypes::ContactId> users;
    {
        std::shared_lock lock(m_mutex);
        users.reserve(m_providers.size());
        for (const auto& [user, provider] : m_providers) {
            users.push_back(user);
        }
    }
    for (const auto user : users) {
        m_callNotificationsStorage->invokeObservers<&ICallNotificationsObserver::onOpenChat>(
            user, OvTypes::ContactId{user.value() ^ contactId.value()});
    }
}

#undef DATA_LOG
#undef SHORT_LOG

} // namespace Calls::Native
