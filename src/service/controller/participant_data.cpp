// Names, avatars, flags and organizations of people, contact-list pages and call metadata from the
// messenger: each goes to the integration provider or the call manager that keeps it.
#include <charconv>
#include <map>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "controller/app_controller.h"
#include "foundation/check_exception.h"
#include "platform/logger.h"

namespace Controllers {

namespace {

constexpr auto kError = Logger::Severity::Error;

template <class... Args>
void writeLog(Logger::Severity severity, std::string_view category, const std::source_location& where,
              fmt::format_string<Args...> format, Args&&... args)
{
    if (!Logger::needWriteSeverity(severity)) {
        return;
    }
    Logger::writeMessage(severity, category, fmt::format(format, std::forward<Args>(args)...), where.file_name(),
                         static_cast<int>(where.line()), where.function_name());
}

// The data come from another process: whatever a provider throws ends this one event, logged,
// and never the service.
template <class Body>
void runGuarded(std::string_view category, Body&& body, const std::source_location& where = std::source_location::current())
{
    try {
        body();
    } catch (...) {
        writeLog(kError, category, where, "{}", Utilities::GetCurrentExceptionInfo());
    }
}

// Decimal digits after an optional minus sign, up to the first other character; 0 when there is
// no digit or the value does not fit in 64 bits.
ContactId decimalContactId(std::string_view text)
{
    ContactId value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} ? value : 0;
}

// The messenger writes a contact id as a decimal number or as "u" and the number.
std::optional<ContactId> parseContactId(std::string_view text)
{
    ContactId id = decimalContactId(text);
    if (id <= 0 && text.starts_with('u')) {
        id = decimalContactId(text.substr(1));
    }
    return id > 0 ? std::optional<ContactId>(id) : std::nullopt;
}

} // namespace

void AppController::connectIpcServerToParticipantData()
{
    IpcServerAdapter* adapter = m_ipcServerAdapter.get();
    connect(adapter, &IpcServerAdapter::gotCallMetadata, this, &AppController::apiCallMetadata, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotPartiesInfo, this, &AppController::partiesInfo, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotPartiesAvatars, this, &AppController::apiPartiesAvatars, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotPartiesData, this, &AppController::apiPartiesData, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotContactListPage, this, &AppController::apiContactListPage, Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotContactListPageError, this, &AppController::apiContactListPageError,
            Qt::QueuedConnection);
    connect(adapter, &IpcServerAdapter::gotContactListClosed, this, &AppController::apiContactListClosed, Qt::QueuedConnection);
}

void AppController::apiPartiesData(const std::vector<SDK::ApiProductSpecificData>& data)
{
    constexpr std::string_view category = "AppController::apiPartiesData";
    runGuarded(category, [&] {
        if (!m_orvane) {
            return;
        }
        std::vector<ContactFlagsChange> contactFlags;
        std::vector<ContactOrganizationsChange> contactOrganizations;
        std::map<OrganizationId, Organization> organizations;
        contactFlags.reserve(data.size());
        contactOrganizations.reserve(data.size());

        for (const SDK::ApiProductSpecificData& entry : data) {
            const std::string userId = entry.userId.toStdString();
            const std::optional<ContactId> contactId = parseContactId(userId);
            if (!contactId) {
                writeLog(kError, category, std::source_location::current(), "Failure on parse user id: {}", userId);
                continue;
            }
            const ProductSpecificData content = m_orvane->toProductSpecificData(entry.data.toStdString());

            contactFlags.push_back({*contactId, content.official.value_or(false) ? kOfficialContactFlag : 0});

            std::vector<OrganizationId> ids;
            ids.reserve(content.organizations.size());
            std::map<OrganizationId, Organization> entryOrganizations;
            for (const Organization& organization : content.organizations) {
                ids.push_back(organization.id);
                entryOrganizations.try_emplace(organization.id, Organization{organization.id, organization.name});
            }
            contactOrganizations.push_back({*contactId, std::move(ids)});
            // Across the request the first record of an organization wins as well.
            organizations.merge(entryOrganizations);
        }

        if (auto provider = m_orvane->getOrganizationsProvider(); provider && !organizations.empty()) {
            std::vector<OrganizationChange> changes;
            changes.reserve(organizations.size());
            for (auto& [id, organization] : organizations) {
                changes.push_back({id, std::move(organization)});
            }
            provider->updateOrganizations(changes);
        }
        if (auto provider = m_orvane->getContactFlagsProvider()) {
            provider->updateContacts(contactFlags);
        }
        if (auto provider = m_orvane->getContactOrganizationsProvider()) {
            provider->updateContacts(contactOrganizations);
        }
    });
}

void AppController::partiesInfo(const std::optional<QString>&, const QString&,
                                const std::vector<account::ParticipantEntity>& parties) const
{
    runGuarded("Orvane", [&] {
        if (!m_orvane) {
            return;
        }
        if (auto provider = m_orvane->getContactAvatarProvider()) {
            provider->updateContacts(parties);
        }
        if (auto provider = m_orvane->getContactNameProvider()) {
            provider->updateContacts(parties);
        }
    });
}

// The avatars that matter reach the providers as addresses with the users' records; raw images
// are not kept.
void AppController::apiPartiesAvatars(const std::vector<SDK::ApiImageBlob>&) {}

void AppController::apiContactListPage(std::optional<QString>, QString sessionId, SDK::ApiPageToken, bool lastPage,
                                       std::vector<SDK::ApiContactEntity> contacts)
{
    runGuarded("AppController::apiContactListPage", [&] {
        if (!m_orvane) {
            return;
        }
        if (auto provider = m_orvane->getContactAvatarProvider()) {
            provider->updateContacts(contacts);
        }
        if (auto provider = m_orvane->getContactNameProvider()) {
            provider->updateContacts(contacts);
        }
        if (auto provider = m_orvane->getChatAvatarProvider()) {
            provider->updateContacts(contacts);
        }
        if (auto provider = m_orvane->getCallCandidatesProvider()) {
            provider->update(sessionId, lastPage, contacts);
        }
    });
}

void AppController::apiContactListPageError(std::optional<QString>, QString, SDK::ApiPageToken, SDK::ApiErrorCode errorCode)
{
    constexpr std::string_view category = "AppController::apiContactListPageError";
    runGuarded(category, [&] {
        if (!m_orvane) {
            return;
        }
        if (auto provider = m_orvane->getCallCandidatesProvider()) {
            writeLog(kError, category, std::source_location::current(), "Request failed with error code: {}", errorCode);
            provider->closeSession();
        }
    });
}

void AppController::apiContactListClosed(QString, SDK::ApiErrorCode)
{
    runGuarded("AppController::apiContactListClosed", [&] {
        if (!m_orvane) {
            return;
        }
        if (auto provider = m_orvane->getCallCandidatesProvider()) {
            provider->closeSession();
        }
    });
}

void AppController::apiCallMetadata(const QString& callId, std::optional<long> unreadMsgCount,
                                    std::optional<QString> callDescription, std::optional<QString> targetId,
                                    std::optional<QString> targetDescription, const std::optional<QString>&,
                                    const std::optional<QString>&)
{
    runGuarded("AppController::apiCallMetadata", [&] {
        if (hasCallManager()) {
            m_callManager->onCallMetadataUpdated(callId, unreadMsgCount, std::move(callDescription), std::move(targetId),
                                                 std::move(targetDescription));
        }
        if (!m_orvane || !unreadMsgCount) {
            return;
        }
        if (auto provider = m_orvane->getCallMetadataProvider()) {
            provider->updateUnreadMessageCounter(*unreadMsgCount);
        }
    });
}

} // namespace Controllers
