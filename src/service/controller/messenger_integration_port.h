#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/sdk_types.h"

// The messenger integration as the application controller uses it: the data providers that keep
// what the messenger tells the service about people, and the reading of the messenger's
// product-specific user data. The integration lives in its own module; an adapter binds it to
// these views.
namespace Controllers {

using ContactId = std::int64_t;
using OrganizationId = std::int64_t;

// A contact's complete flag set; the messenger can only state the official flag.
using ContactFlags = std::uint32_t;
inline constexpr ContactFlags kOfficialContactFlag = 1;

struct Organization {
    OrganizationId id = -1;
    std::string name; // UTF-8

    friend bool operator==(const Organization&, const Organization&) = default;
};

// One entry of a batch: the new value of one key.
template <class Key, class Value>
struct PropertyChange {
    Key key{};
    Value value{};

    friend bool operator==(const PropertyChange&, const PropertyChange&) = default;
};

using ContactFlagsChange = PropertyChange<ContactId, ContactFlags>;
using ContactOrganizationsChange = PropertyChange<ContactId, std::vector<OrganizationId>>;
using OrganizationChange = PropertyChange<OrganizationId, Organization>;

// A user's product-specific data as the messenger's API reads it.
struct ProductSpecificData {
    std::optional<bool> official;
    std::vector<Organization> organizations; // id and name only
};

class IContactFlagsProvider {
public:
    virtual ~IContactFlagsProvider() = default;
    // Each change replaces the contact's stored flags.
    virtual void updateContacts(std::span<const ContactFlagsChange> changes) = 0;
};

class IContactOrganizationsProvider {
public:
    virtual ~IContactOrganizationsProvider() = default;
    virtual void updateContacts(std::span<const ContactOrganizationsChange> changes) = 0;
};

class IOrganizationsProvider {
public:
    virtual ~IOrganizationsProvider() = default;
    virtual void updateOrganizations(std::span<const OrganizationChange> changes) = 0;
};

class IContactAvatarProvider {
public:
    virtual ~IContactAvatarProvider() = default;
    virtual void updateContacts(const std::vector<account::ParticipantEntity>& parties) = 0;
    virtual void updateContacts(const std::vector<SDK::ApiContactEntity>& contacts) = 0;
};

class IContactNameProvider {
public:
    virtual ~IContactNameProvider() = default;
    virtual void updateContacts(const std::vector<account::ParticipantEntity>& parties) = 0;
    virtual void updateContacts(const std::vector<SDK::ApiContactEntity>& contacts) = 0;
};

class IChatAvatarProvider {
public:
    virtual ~IChatAvatarProvider() = default;
    virtual void updateContacts(const std::vector<SDK::ApiContactEntity>& contacts) = 0;
};

// The contacts that may be added to a call, fetched page by page in one session.
class ICallCandidatesProvider {
public:
    virtual ~ICallCandidatesProvider() = default;
    virtual void update(QString sessionId, bool lastPage, const std::vector<SDK::ApiContactEntity>& contacts) = 0;
    // Ends the session and drops the cached candidates.
    virtual void closeSession() = 0;
};

class ICallMetadataProvider {
public:
    virtual ~ICallMetadataProvider() = default;
    virtual void updateUnreadMessageCounter(long count) = 0;
};

// The integration root. Each getter hands out the provider as the root holds it, empty when the
// root has not created it.
class IMessengerIntegration {
public:
    virtual ~IMessengerIntegration() = default;

    virtual std::shared_ptr<IContactFlagsProvider> getContactFlagsProvider() const = 0;
    virtual std::shared_ptr<IContactOrganizationsProvider> getContactOrganizationsProvider() const = 0;
    virtual std::shared_ptr<IOrganizationsProvider> getOrganizationsProvider() const = 0;
    virtual std::shared_ptr<IContactAvatarProvider> getContactAvatarProvider() const = 0;
    virtual std::shared_ptr<IContactNameProvider> getContactNameProvider() const = 0;
    virtual std::shared_ptr<IChatAvatarProvider> getChatAvatarProvider() const = 0;
    virtual std::shared_ptr<ICallCandidatesProvider> getCallCandidatesProvider() const = 0;
    virtual std::shared_ptr<ICallMetadataProvider> getCallMetadataProvider() const = 0;

    // The whole calls configuration the messenger pushed, read into the server settings.
    virtual void onPushConfig(const QString& config) = 0;

    // The messenger's user became the active account, or logged out.
    virtual void onUserLogin(const QString& userId) = 0;
    virtual void onUserLogout(const QString& userId) = 0;

    // Reads a user's product-specific data (UTF-8 JSON). Never throws: a text it cannot read is
    // logged by the reader and gives no flag and no organizations.
    virtual ProductSpecificData toProductSpecificData(std::string_view json) const = 0;
};

} // namespace Controllers
