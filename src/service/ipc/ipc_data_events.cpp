// Data the messenger pushes or sends in answer to the service's data requests.
#include <QDebug>

#include "ipc/ipc_event_handlers.h"
#include "ipc/ipc_log_texts.h"
#include "ipc/ipc_server_adapter.h"
#include "ipc/ipc_text.h"

namespace IpcEvents {

namespace {

using namespace IpcLogTexts;

using IpcText::fromLink;

QString requestOrAbsent(const std::optional<std::string>& reqId) { return reqId ? fromLink(*reqId) : absentRequest(); }

// The address of the avatar without a size: the last non-empty one wins.
QString avatarAddress(const std::vector<calls::sdk::AvatarInfo>& avatars)
{
    QString address;
    for (const calls::sdk::AvatarInfo& avatar : avatars) {
        if (avatar.size == 0 && avatar.url && !avatar.url->empty()) {
            address = fromLink(*avatar.url);
        }
    }
    return address;
}

account::NameTable nameTable(const std::vector<calls::sdk::CasedName>& names)
{
    account::NameTable table;
    for (const calls::sdk::CasedName& name : names) {
        constexpr auto lastCase = static_cast<std::int32_t>(account::NameCase::Prepositional);
        const std::int32_t nameCase = name.nameCase >= 1 && name.nameCase <= lastCase ? name.nameCase : 0;
        table[static_cast<account::NameCase>(nameCase)] = fromLink(name.name);
    }
    return table;
}

// The messenger counts the attribute the other way round for its two named values.
std::int32_t swappedAttribute(std::int32_t value) { return value == 1 ? 2 : value == 2 ? 1 : 0; }

QString plainName(const std::vector<calls::sdk::CasedName>& names)
{
    for (const calls::sdk::CasedName& name : names) {
        if (name.nameCase == 0) {
            return fromLink(name.name);
        }
    }
    return {};
}

void appendBlob(SDK::ApiImageBlobVec& blobs, const QString& userId, const calls::sdk::AvatarInfo& avatar)
{
    // The bytes are copied once; every copy of the blob shares them.
    blobs.push_back({userId, avatar.size, std::make_shared<std::vector<std::uint8_t>>(*avatar.image)});
}

void emitProductData(IpcServerAdapter& adapter, SDK::ApiProductSpecificDataVec data)
{
    if (data.empty()) {
        return;
    }
    qInfo().noquote().nospace() << "Received the " << data.size() << " block(s) with a product-specific data for users";
    Q_EMIT adapter.gotPartiesData(std::move(data));
}

} // namespace

void handle(IpcServerAdapter& adapter, const calls::sdk::ConfigEvent& event)
{
    QString ownerId = fromLink(event.ownerId);
    qInfo().noquote().nospace() << "Received the config. push, request #" << fromLink(event.reqId) << ", ownerId = " << ownerId
                                << ", config.size = " << event.config.size();
    Q_EMIT adapter.gotConfig(std::move(ownerId), fromLink(event.config));
}

void handle(IpcServerAdapter& adapter, const calls::sdk::CallMetadataEvent& event)
{
    QString callId = fromLink(event.callId);
    std::optional<QString> productData = fromLink(event.productSpecificData);
    qInfo().noquote().nospace() << "Received the call metadata push, request #" << fromLink(event.reqId) << " for the call ID "
                                << callId << ", unread messages = " << numberOrNotAvailable(event.unreadMsgCount)
                                << ", call description: " << orNotAvailable(event.callDescription)
                                << ", target ID = " << orNotAvailable(event.targetId)
                                << ", target description: " << orNotAvailable(event.targetDescription)
                                << ",\nremote error: " << orNotAvailable(event.remoteErrorInfo)
                                << ", product-specific data block size = "
                                << (productData ? QString::number(productData->size()) : notAvailable());
    Q_EMIT adapter.gotCallMetadata(std::move(callId), event.unreadMsgCount, fromLink(event.callDescription),
                                   fromLink(event.targetId), fromLink(event.targetDescription), fromLink(event.remoteErrorInfo),
                                   std::move(productData));
}

void handle(IpcServerAdapter& adapter, const calls::sdk::CallTokenDataEvent& event)
{
    QString userId = fromLink(event.userId);
    QString host = fromLink(event.host);
    SDK::ApiUserToken token{fromLink(event.token), 1};
    // The token, the application key and the session key are secrets: only their sizes are logged.
    const QString keyNote =
        event.appKey ? QStringLiteral("provided, size = %1").arg(event.appKey->size()) : QStringLiteral("not provided");
    const QString sessionNote = event.sessionInfo
        ? QStringLiteral("provided, key size = %1").arg(event.sessionInfo->sessionKey.size())
        : QStringLiteral("not provided");
    qInfo().noquote().nospace() << "Received the call token event by request #" << requestOrAbsent(event.reqId)
                                << ", for the account " << userId << ", call host: " << host
                                << ", token size = " << token.token.size() << ", AAK: " << keyNote
                                << ", session info: " << sessionNote;

    std::optional<SDK::ApiSessionInfo> session;
    if (event.sessionInfo) {
        session = SDK::ApiSessionInfo{event.sessionInfo->sessionKey, event.sessionInfo->sessionNumber};
    }
    Q_EMIT adapter.gotCallToken(fromLink(event.reqId), std::move(userId), std::move(host), std::move(token), event.appKey,
                                std::move(session));
}

void handle(IpcServerAdapter& adapter, const calls::sdk::ContactListPageErrorDataEvent& event)
{
    QString sessionId = fromLink(event.sessionId);
    qInfo().noquote().nospace() << "Received the contact list page error event by request #" << requestOrAbsent(event.reqId)
                                << ", session #" << sessionId << ", page token = " << event.pageToken
                                << ", error code = " << event.errorCode;
    Q_EMIT adapter.gotContactListPageError(fromLink(event.reqId), std::move(sessionId), event.pageToken, event.errorCode);
}

void handle(IpcServerAdapter& adapter, const calls::sdk::ContactListClosedDataEvent& event)
{
    QString sessionId = fromLink(event.sessionId);
    qInfo().noquote().nospace() << "Received the contact list closed event by request #" << requestOrAbsent(event.reqId)
                                << ", session #" << sessionId << ", error code = " << event.errorCode;
    Q_EMIT adapter.gotContactListClosed(std::move(sessionId), event.errorCode);
}

void handle(IpcServerAdapter& adapter, const calls::sdk::UsersInfoDataEvent& event)
{
    QString ownerId = fromLink(event.ownerId);
    qInfo().noquote().nospace() << "Received the users info event by request #" << requestOrAbsent(event.reqId)
                                << ", ownerId = " << ownerId << ", batch size = " << event.users.size();

    SDK::ParticipantEntityVec parties;
    parties.reserve(event.users.size());
    SDK::ApiProductSpecificDataVec data;
    data.reserve(event.users.size());
    SDK::ApiImageBlobVec blobs;
    for (const calls::sdk::UserInfo& user : event.users) {
        const QString userId = fromLink(user.userId);
        account::UserInfo info{account::EntityId(user.userId, account::EntityKind::User),
                               nameTable(user.firstNames),
                               nameTable(user.lastNames),
                               user.gender ? swappedAttribute(*user.gender) : 0,
                               user.flag,
                               false};
        for (const calls::sdk::AvatarInfo& avatar : user.avatars) {
            if (avatar.image) {
                appendBlob(blobs, userId, avatar);
            }
        }
        if (user.productSpecificData) {
            data.push_back({userId, fromLink(*user.productSpecificData)});
        }
        parties.emplace_back(std::move(info), avatarAddress(user.avatars));
    }

    Q_EMIT adapter.gotPartiesInfo(fromLink(event.reqId), std::move(ownerId), std::move(parties));
    if (!blobs.empty()) {
        qInfo().noquote().nospace() << "Received the " << blobs.size() << " raw avatar image(s) within the users info event";
        Q_EMIT adapter.gotPartiesAvatars(std::move(blobs));
    }
    emitProductData(adapter, std::move(data));
}

void handle(IpcServerAdapter& adapter, const calls::sdk::UsersAvatarsDataEvent& event)
{
    qInfo().noquote().nospace() << "Received the users avatars event by request #" << requestOrAbsent(event.reqId)
                                << ", batch size = " << event.items.size();
    SDK::ApiImageBlobVec blobs;
    blobs.reserve(event.items.size());
    for (const calls::sdk::UserAvatar& item : event.items) {
        if (item.avatar.image) {
            appendBlob(blobs, fromLink(item.userId), item.avatar);
        }
    }
    if (blobs.empty()) {
        return;
    }
    qInfo().noquote().nospace() << "Received the " << blobs.size() << " raw avatar image(s)";
    Q_EMIT adapter.gotPartiesAvatars(std::move(blobs));
}

void handle(IpcServerAdapter& adapter, const calls::sdk::ContactListPageDataEvent& event)
{
    QString sessionId = fromLink(event.sessionId);
    qInfo().noquote().nospace() << "Received the contact list page event by request #" << requestOrAbsent(event.reqId)
                                << ", session #" << sessionId << ", page size = " << event.contacts.size()
                                << ", page token = " << event.pageToken << " (last page: " << yesNo(event.lastPage) << ")";

    SDK::ApiContactEntityVec contacts;
    contacts.reserve(event.contacts.size());
    SDK::ApiProductSpecificDataVec data;
    data.reserve(event.contacts.size());
    for (const calls::sdk::UserInfo& contact : event.contacts) {
        SDK::ApiContactEntity entity;
        entity.id = fromLink(contact.userId);
        entity.firstName = plainName(contact.firstNames);
        entity.lastName = plainName(contact.lastNames);
        entity.avatarUrl = avatarAddress(contact.avatars);
        entity.canSelect = contact.flag;
        if (contact.gender) {
            entity.attribute = swappedAttribute(*contact.gender);
        }
        entity.lastSeenTime = contact.extraValue;
        entity.flag1 = contact.extraFlag1;
        entity.flag2 = contact.extraFlag2;
        entity.participantsCount = contact.chatValue;
        if (contact.productSpecificData) {
            data.push_back({entity.id, fromLink(*contact.productSpecificData)});
        }
        contacts.push_back(std::move(entity));
    }

    Q_EMIT adapter.gotContactListPage(fromLink(event.reqId), std::move(sessionId), event.pageToken, event.lastPage,
                                      std::move(contacts));
    emitProductData(adapter, std::move(data));
}

} // namespace IpcEvents
