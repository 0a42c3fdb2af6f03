// Data about people and calls from the messenger reach the integration's providers and the call
// manager with their values; unusable input is logged and skipped, and nothing a provider throws
// escapes the controller.
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <tuple>

#include "controller_fakes.h"
#include "ipc_link_fixture.h"
#include "platform/logger_records.h"

namespace {

using namespace ControllerFakes;
using Controllers::ContactFlagsChange;
using Controllers::ContactOrganizationsChange;
using Controllers::Organization;
using Controllers::OrganizationChange;
using Controllers::ProductSpecificData;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// What the providers received, each call in order.
struct ProviderCalls {
    Journal order;
    std::vector<std::vector<ContactFlagsChange>> flags;
    std::vector<std::vector<ContactOrganizationsChange>> contactOrganizations;
    std::vector<std::vector<OrganizationChange>> organizations;
    std::vector<SDK::ParticipantEntityVec> avatarParties, nameParties;
    std::vector<SDK::ApiContactEntityVec> avatarContacts, nameContacts, chatAvatarContacts;
    std::vector<std::tuple<QString, bool, SDK::ApiContactEntityVec>> candidatePages;
    std::vector<long> unreadCounters;
    // The provider named here throws from every call.
    std::string throwing;

    void note(const std::string& call)
    {
        order.push_back(call);
        if (call.rfind(throwing, 0) == 0 && !throwing.empty()) {
            throw std::runtime_error(call + " failed");
        }
    }
};

class FlagsProvider final : public Controllers::IContactFlagsProvider {
public:
    explicit FlagsProvider(ProviderCalls& received)
        : m_received(received)
    {
    }
    void updateContacts(std::span<const ContactFlagsChange> changes) override
    {
        m_received.note("flags");
        m_received.flags.emplace_back(changes.begin(), changes.end());
    }

private:
    ProviderCalls& m_received;
};

class ContactOrganizationsProvider final : public Controllers::IContactOrganizationsProvider {
public:
    explicit ContactOrganizationsProvider(ProviderCalls& received)
        : m_received(received)
    {
    }
    void updateContacts(std::span<const ContactOrganizationsChange> changes) override
    {
        m_received.note("contactOrganizations");
        m_received.contactOrganizations.emplace_back(changes.begin(), changes.end());
    }

private:
    ProviderCalls& m_received;
};

class OrganizationsProvider final : public Controllers::IOrganizationsProvider {
public:
    explicit OrganizationsProvider(ProviderCalls& received)
        : m_received(received)
    {
    }
    void updateOrganizations(std::span<const OrganizationChange> changes) override
    {
        m_received.note("organizations");
        m_received.organizations.emplace_back(changes.begin(), changes.end());
    }

private:
    ProviderCalls& m_received;
};

class AvatarProvider final : public Controllers::IContactAvatarProvider {
public:
    explicit AvatarProvider(ProviderCalls& received)
        : m_received(received)
    {
    }
    void updateContacts(const SDK::ParticipantEntityVec& parties) override
    {
        m_received.note("avatar.parties");
        m_received.avatarParties.push_back(parties);
    }
    void updateContacts(const SDK::ApiContactEntityVec& contacts) override
    {
        m_received.note("avatar.contacts");
        m_received.avatarContacts.push_back(contacts);
    }

private:
    ProviderCalls& m_received;
};

class NameProvider final : public Controllers::IContactNameProvider {
public:
    explicit NameProvider(ProviderCalls& received)
        : m_received(received)
    {
    }
    void updateContacts(const SDK::ParticipantEntityVec& parties) override
    {
        m_received.note("name.parties");
        m_received.nameParties.push_back(parties);
    }
    void updateContacts(const SDK::ApiContactEntityVec& contacts) override
    {
        m_received.note("name.contacts");
        m_received.nameContacts.push_back(contacts);
    }

private:
    ProviderCalls& m_received;
};

class ChatAvatarProvider final : public Controllers::IChatAvatarProvider {
public:
    explicit ChatAvatarProvider(ProviderCalls& received)
        : m_received(received)
    {
    }
    void updateContacts(const SDK::ApiContactEntityVec& contacts) override
    {
        m_received.note("chatAvatar.contacts");
        m_received.chatAvatarContacts.push_back(contacts);
    }

private:
    ProviderCalls& m_received;
};

class CandidatesProvider final : public Controllers::ICallCandidatesProvider {
public:
    explicit CandidatesProvider(ProviderCalls& received)
        : m_received(received)
    {
    }
    void update(QString sessionId, bool lastPage, const SDK::ApiContactEntityVec& contacts) override
    {
        m_received.note("candidates.update");
        m_received.candidatePages.emplace_back(sessionId, lastPage, contacts);
    }
    void closeSession() override { m_received.note("candidates.closeSession"); }

private:
    ProviderCalls& m_received;
};

class MetadataProvider final : public Controllers::ICallMetadataProvider {
public:
    explicit MetadataProvider(ProviderCalls& received)
        : m_received(received)
    {
    }
    void updateUnreadMessageCounter(long count) override
    {
        m_received.note("metadata.unread");
        m_received.unreadCounters.push_back(count);
    }

private:
    ProviderCalls& m_received;
};

// The integration root over the providers above. The product-specific texts it can read are the
// ones the test gives it; any other text reads as empty, as an unreadable one does.
class FakeIntegration final : public Controllers::IMessengerIntegration {
public:
    explicit FakeIntegration(ProviderCalls& received)
        : flags(std::make_shared<FlagsProvider>(received))
        , contactOrganizations(std::make_shared<ContactOrganizationsProvider>(received))
        , organizations(std::make_shared<OrganizationsProvider>(received))
        , avatars(std::make_shared<AvatarProvider>(received))
        , names(std::make_shared<NameProvider>(received))
        , chatAvatars(std::make_shared<ChatAvatarProvider>(received))
        , candidates(std::make_shared<CandidatesProvider>(received))
        , metadata(std::make_shared<MetadataProvider>(received))
        , m_received(received)
    {
    }

    std::shared_ptr<Controllers::IContactFlagsProvider> getContactFlagsProvider() const override { return flags; }
    std::shared_ptr<Controllers::IContactOrganizationsProvider> getContactOrganizationsProvider() const override
    {
        return contactOrganizations;
    }
    std::shared_ptr<Controllers::IOrganizationsProvider> getOrganizationsProvider() const override { return organizations; }
    std::shared_ptr<Controllers::IContactAvatarProvider> getContactAvatarProvider() const override { return avatars; }
    std::shared_ptr<Controllers::IContactNameProvider> getContactNameProvider() const override { return names; }
    std::shared_ptr<Controllers::IChatAvatarProvider> getChatAvatarProvider() const override { return chatAvatars; }
    std::shared_ptr<Controllers::ICallCandidatesProvider> getCallCandidatesProvider() const override { return candidates; }
    std::shared_ptr<Controllers::ICallMetadataProvider> getCallMetadataProvider() const override { return metadata; }
    void onPushConfig(const QString&) override { m_received.note("pushConfig"); }
    void onUserLogin(const QString& userId) override { m_received.note("login:" + userId.toStdString()); }
    void onUserLogout(const QString& userId) override { m_received.note("logout:" + userId.toStdString()); }

    ProductSpecificData toProductSpecificData(std::string_view json) const override
    {
        m_received.note("read:" + std::string(json));
        const auto found = readable.find(std::string(json));
        return found == readable.end() ? ProductSpecificData{} : found->second;
    }

    std::shared_ptr<FlagsProvider> flags;
    std::shared_ptr<ContactOrganizationsProvider> contactOrganizations;
    std::shared_ptr<OrganizationsProvider> organizations;
    std::shared_ptr<AvatarProvider> avatars;
    std::shared_ptr<NameProvider> names;
    std::shared_ptr<ChatAvatarProvider> chatAvatars;
    std::shared_ptr<CandidatesProvider> candidates;
    std::shared_ptr<MetadataProvider> metadata;
    std::map<std::string, ProductSpecificData> readable;

private:
    ProviderCalls& m_received;
};

SDK::ApiProductSpecificData entry(const char* userId, const char* data)
{
    return {QString::fromUtf8(userId), QString::fromUtf8(data)};
}

account::ParticipantEntity party(std::int64_t id, const char* firstName, const char* avatarUrl)
{
    account::UserInfo user;
    user.m_id = account::EntityId(id, account::EntityKind::User);
    user.m_firstNames[account::NameCase::Nominative] = QString::fromUtf8(firstName);
    return account::ParticipantEntity(std::move(user), QString::fromUtf8(avatarUrl));
}

SDK::ApiContactEntity contact(const char* id, const char* firstName)
{
    SDK::ApiContactEntity entity;
    entity.id = QString::fromUtf8(id);
    entity.firstName = QString::fromUtf8(firstName);
    entity.avatarUrl = QStringLiteral("https://avatars/") + entity.id;
    entity.canSelect = true;
    return entity;
}

// The records of the slots under test, whatever else the run logged.
std::vector<Logger::Record> slotRecords(const Logger::ScopedRecordCapture& capture)
{
    std::vector<Logger::Record> result;
    for (const auto& record : capture.records()) {
        if (record.category == "Orvane" || record.category.rfind("AppController::", 0) == 0) {
            result.push_back(record);
        }
    }
    return result;
}

std::vector<std::string> messages(const std::vector<Logger::Record>& records)
{
    std::vector<std::string> result;
    for (const auto& record : records) {
        EXPECT_EQ(record.severity, Logger::Severity::Error) << record.message;
        result.push_back(record.message);
    }
    return result;
}

class ParticipantDataTest : public ControllerTest {
protected:
    ParticipantDataTest()
    {
        auto integration = std::make_unique<FakeIntegration>(received);
        fake = integration.get();
        fakes->integration = std::move(integration);
    }

    // Runs the controller; `requests` emits on the adapter, and everything queued is handled before
    // the loop ends.
    void runWith(const std::function<void()>& requests)
    {
        const int result = run({"--rpc-plaintext"}, [&] {
            journal.clear();
            requests();
            deliverQueued();
            finish();
        });
        EXPECT_EQ(result, 0);
    }

    ProviderCalls received;
    FakeIntegration* fake = nullptr;
    Logger::ScopedRecordCapture logs;
};

TEST_F(ParticipantDataTest, BothIdFormsOfOneContactGiveTwoChangesInRequestOrder)
{
    fake->readable["official"] = {true, {{7, "Seven"}}};
    fake->readable["plain"] = {false, {}};
    runWith([&] { Q_EMIT fakes->ipc->gotPartiesData({entry("42", "official"), entry("u42", "plain"), entry("17", "none")}); });

    EXPECT_THAT(received.order,
                ElementsAre("read:official", "read:plain", "read:none", "organizations", "flags", "contactOrganizations"));
    ASSERT_EQ(received.flags.size(), 1u);
    // Only the official flag can be set; data without the flag, or with it false, clear it.
    EXPECT_THAT(received.flags[0],
                ElementsAre(ContactFlagsChange{42, Controllers::kOfficialContactFlag}, ContactFlagsChange{42, 0},
                            ContactFlagsChange{17, 0}));
    ASSERT_EQ(received.contactOrganizations.size(), 1u);
    EXPECT_THAT(
        received.contactOrganizations[0],
        ElementsAre(ContactOrganizationsChange{42, {7}}, ContactOrganizationsChange{42, {}}, ContactOrganizationsChange{17, {}}));
    ASSERT_EQ(received.organizations.size(), 1u);
    EXPECT_THAT(received.organizations[0], ElementsAre(OrganizationChange{7, {7, "Seven"}}));
    EXPECT_TRUE(logs.withCategory("AppController::apiPartiesData").empty());
}

struct IdCase {
    const char* userId;
    std::int64_t contactId; // 0: refused
};

class ParticipantDataIdTest : public ParticipantDataTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(ParticipantDataIdTest, UserIdIsReadAsDecimalOrAsTheMessengersTextForm)
{
    const IdCase c = GetParam();
    runWith([&] { Q_EMIT fakes->ipc->gotPartiesData({entry(c.userId, "{}"), entry("5", "{}")}); });

    ASSERT_EQ(received.flags.size(), 1u);
    std::vector<ContactFlagsChange> expected;
    if (c.contactId > 0) {
        expected.push_back({c.contactId, 0});
    }
    expected.push_back({5, 0});
    EXPECT_EQ(received.flags[0], expected);
    ASSERT_EQ(received.contactOrganizations.size(), 1u);
    EXPECT_EQ(received.contactOrganizations[0].size(), expected.size());

    const auto errors = messages(logs.withCategory("AppController::apiPartiesData"));
    if (c.contactId > 0) {
        EXPECT_TRUE(errors.empty());
    } else {
        EXPECT_THAT(errors, ElementsAre("Failure on parse user id: " + std::string(c.userId)));
        // A refused entry is not even read.
        EXPECT_EQ(std::count(received.order.begin(), received.order.end(), "read:{}"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, ParticipantDataIdTest,
                         ::testing::Values(IdCase{"42", 42}, IdCase{"u42", 42}, IdCase{"12abc", 12}, IdCase{"u7x", 7},
                                           IdCase{"9223372036854775807", 9223372036854775807}, IdCase{"-5", 0}, IdCase{"0", 0},
                                           IdCase{"abc", 0}, IdCase{"", 0}, IdCase{"u", 0}, IdCase{"u-5", 0}, IdCase{"u0", 0},
                                           IdCase{"+5", 0}, IdCase{" 5", 0}, IdCase{"9223372036854775808", 0},
                                           IdCase{"u99999999999999999999", 0}));

TEST_F(ParticipantDataTest, FirstRecordOfAnOrganizationWinsAndEveryListKeepsItsRepeats)
{
    fake->readable["first"] = {std::nullopt, {{3, "Alpha"}, {3, "Alpha again"}, {4, "Beta"}}};
    fake->readable["second"] = {true, {{3, "Gamma"}, {5, "Delta"}}};
    runWith([&] { Q_EMIT fakes->ipc->gotPartiesData({entry("1", "first"), entry("2", "second")}); });

    ASSERT_EQ(received.contactOrganizations.size(), 1u);
    EXPECT_THAT(received.contactOrganizations[0],
                ElementsAre(ContactOrganizationsChange{1, {3, 3, 4}}, ContactOrganizationsChange{2, {3, 5}}));
    ASSERT_EQ(received.organizations.size(), 1u);
    EXPECT_THAT(received.organizations[0],
                UnorderedElementsAre(OrganizationChange{3, {3, "Alpha"}}, OrganizationChange{4, {4, "Beta"}},
                                     OrganizationChange{5, {5, "Delta"}}));
    ASSERT_EQ(received.flags.size(), 1u);
    EXPECT_THAT(received.flags[0], ElementsAre(ContactFlagsChange{1, 0}, ContactFlagsChange{2, 1}));
}

TEST_F(ParticipantDataTest, EmptyOrUnusableRequestStillHandsTheContactBatchesOverEmpty)
{
    runWith([&] {
        Q_EMIT fakes->ipc->gotPartiesData({});
        Q_EMIT fakes->ipc->gotPartiesData({entry("abc", "{}")});
    });

    EXPECT_THAT(received.order, ElementsAre("flags", "contactOrganizations", "flags", "contactOrganizations"));
    EXPECT_THAT(received.flags, ElementsAre(::testing::IsEmpty(), ::testing::IsEmpty()));
    EXPECT_THAT(received.contactOrganizations, ElementsAre(::testing::IsEmpty(), ::testing::IsEmpty()));
}

TEST_F(ParticipantDataTest, MissingProvidersAreSkippedSilently)
{
    fake->readable["org"] = {true, {{8, "Eight"}}};
    fake->organizations.reset();
    fake->flags.reset();
    fake->avatars.reset();
    fake->candidates.reset();
    fake->metadata.reset();
    runWith([&] {
        Q_EMIT fakes->ipc->gotPartiesData({entry("1", "org")});
        Q_EMIT fakes->ipc->gotPartiesInfo(std::nullopt, QStringLiteral("42"), {party(9, "Ann", "a9")});
        Q_EMIT fakes->ipc->gotContactListPage(std::nullopt, QStringLiteral("s1"), 1, false, {contact("9", "Ann")});
        Q_EMIT fakes->ipc->gotContactListPageError(std::nullopt, QStringLiteral("s1"), 2, 500);
        Q_EMIT fakes->ipc->gotContactListClosed(QStringLiteral("s1"), 0);
        Q_EMIT fakes->ipc->gotCallMetadata(QStringLiteral("c1"), 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt);
    });

    EXPECT_THAT(received.order,
                ElementsAre("read:org", "contactOrganizations", "name.parties", "name.contacts", "chatAvatar.contacts"));
    EXPECT_THAT(messages(slotRecords(logs)), ::testing::IsEmpty());
}

TEST_F(ParticipantDataTest, ExceptionEndsOnlyItsOwnEventAndIsLoggedUnderTheSlot)
{
    // A reader that throws mid-request: nothing of the request is handed over.
    received.throwing = "read:bad";
    runWith([&] {
        Q_EMIT fakes->ipc->gotPartiesData({entry("1", "good"), entry("2", "bad")});
        Q_EMIT fakes->ipc->gotPartiesData({entry("3", "good")});
    });
    EXPECT_THAT(received.order, ElementsAre("read:good", "read:bad", "read:good", "flags", "contactOrganizations"));
    EXPECT_THAT(received.flags, ElementsAre(ElementsAre(ContactFlagsChange{3, 0})));
    EXPECT_THAT(messages(logs.withCategory("AppController::apiPartiesData")), ElementsAre("read:bad failed"));
}

struct ThrowingCase {
    std::string provider;
    std::string category;
    std::function<void(IpcServerAdapter&)> request;
};

class ParticipantDataThrowTest : public ParticipantDataTest, public ::testing::WithParamInterface<ThrowingCase> {};

TEST_P(ParticipantDataThrowTest, ProviderExceptionIsLoggedWithItsDescriptionAndTheNextEventIsHandled)
{
    const ThrowingCase& c = GetParam();
    received.throwing = c.provider;
    runWith([&] {
        c.request(*fakes->ipc);
        Q_EMIT fakes->ipc->gotCallMetadata(QStringLiteral("c1"), 4, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt);
    });
    const auto records = logs.withCategory(c.category);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, Logger::Severity::Error);
    EXPECT_EQ(records[0].message, c.provider + " failed");
    EXPECT_THAT(records[0].file, ::testing::HasSubstr("participant_data.cpp"));
    EXPECT_GT(records[0].line, 0);
    // The slot stopped at the throwing provider.
    EXPECT_EQ(received.order.back(), "metadata.unread");
    EXPECT_EQ(received.order[received.order.size() - 2], c.provider);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, ParticipantDataThrowTest,
    ::testing::Values(ThrowingCase{"avatar.parties", "Orvane",
                                   [](IpcServerAdapter& ipc) {
                                       Q_EMIT ipc.gotPartiesInfo(std::nullopt, QStringLiteral("42"), {party(9, "Ann", "a9")});
                                   }},
                      ThrowingCase{"name.contacts", "AppController::apiContactListPage",
                                   [](IpcServerAdapter& ipc) {
                                       Q_EMIT ipc.gotContactListPage(std::nullopt, QStringLiteral("s"), 1, true,
                                                                     {contact("9", "A")});
                                   }},
                      ThrowingCase{"candidates.closeSession", "AppController::apiContactListClosed",
                                   [](IpcServerAdapter& ipc) { Q_EMIT ipc.gotContactListClosed(QStringLiteral("s"), 0); }},
                      ThrowingCase{"flags", "AppController::apiPartiesData",
                                   [](IpcServerAdapter& ipc) { Q_EMIT ipc.gotPartiesData({entry("1", "{}")}); }}));

TEST_F(ParticipantDataTest, PartiesInfoReachesTheAvatarsThenTheNames)
{
    const SDK::ParticipantEntityVec parties = {party(9, "Ann", "https://a/9"), party(10, "Bob", "")};
    runWith([&] {
        Q_EMIT fakes->ipc->gotPartiesInfo(QStringLiteral("req-1"), QStringLiteral("42"), parties);
        Q_EMIT fakes->ipc->gotPartiesInfo(std::nullopt, QStringLiteral("43"), {});
    });
    EXPECT_THAT(received.order, ElementsAre("avatar.parties", "name.parties", "avatar.parties", "name.parties"));
    ASSERT_EQ(received.avatarParties.size(), 2u);
    EXPECT_EQ(received.avatarParties[0], parties);
    EXPECT_EQ(received.avatarParties[0][0].getAvatarUrl(), "https://a/9");
    EXPECT_EQ(received.nameParties[0], parties);
    EXPECT_TRUE(received.avatarParties[1].empty());
}

TEST_F(ParticipantDataTest, AvatarImagesHaveNoEffect)
{
    runWith([&] {
        Q_EMIT fakes->ipc->gotPartiesAvatars(
            {{QStringLiteral("9"), 3, std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3})}});
    });
    EXPECT_TRUE(received.order.empty());
    EXPECT_THAT(messages(slotRecords(logs)), ::testing::IsEmpty());
}

TEST_F(ParticipantDataTest, ContactListPageReachesEveryContactProviderAndTheCandidates)
{
    const SDK::ApiContactEntityVec page = {contact("9", "Ann"), contact("u10", "Bob")};
    runWith([&] {
        Q_EMIT fakes->ipc->gotContactListPage(QStringLiteral("req-1"), QStringLiteral("s1"), 4, false, page);
        Q_EMIT fakes->ipc->gotContactListPage(std::nullopt, QStringLiteral("s1"), 5, true, {});
    });
    EXPECT_THAT(received.order,
                ElementsAre("avatar.contacts", "name.contacts", "chatAvatar.contacts", "candidates.update", "avatar.contacts",
                            "name.contacts", "chatAvatar.contacts", "candidates.update"));
    ASSERT_EQ(received.avatarContacts.size(), 2u);
    for (const auto* lists : {&received.avatarContacts, &received.nameContacts, &received.chatAvatarContacts}) {
        ASSERT_EQ(lists->size(), 2u);
        ASSERT_EQ((*lists)[0].size(), 2u);
        EXPECT_EQ((*lists)[0][1].id, "u10");
        EXPECT_EQ((*lists)[0][1].firstName, "Bob");
        EXPECT_EQ((*lists)[0][1].avatarUrl, "https://avatars/u10");
    }
    ASSERT_EQ(received.candidatePages.size(), 2u);
    EXPECT_EQ(std::get<0>(received.candidatePages[0]), "s1");
    EXPECT_FALSE(std::get<1>(received.candidatePages[0]));
    EXPECT_EQ(std::get<2>(received.candidatePages[0]).size(), 2u);
    EXPECT_TRUE(std::get<1>(received.candidatePages[1]));
    EXPECT_TRUE(std::get<2>(received.candidatePages[1]).empty());
}

TEST_F(ParticipantDataTest, PageErrorIsLoggedAndClosesTheCandidateSession)
{
    runWith([&] {
        Q_EMIT fakes->ipc->gotContactListPageError(QStringLiteral("req-1"), QStringLiteral("s1"), 4, -3);
        Q_EMIT fakes->ipc->gotContactListClosed(QStringLiteral("s1"), 410);
    });
    EXPECT_THAT(received.order, ElementsAre("candidates.closeSession", "candidates.closeSession"));
    EXPECT_THAT(messages(logs.withCategory("AppController::apiContactListPageError")),
                ElementsAre("Request failed with error code: -3"));
    EXPECT_TRUE(logs.withCategory("AppController::apiContactListClosed").empty());
}

TEST_F(ParticipantDataTest, CallMetadataReachesTheCallManagerAndOnlyACountReachesTheCounter)
{
    runWith([&] {
        Q_EMIT fakes->ipc->gotCallMetadata(QStringLiteral("c1"), 12, QStringLiteral("Weekly"), QStringLiteral("99"),
                                           QStringLiteral("Team"), QStringLiteral("remote"), QStringLiteral("{}"));
        Q_EMIT fakes->ipc->gotCallMetadata(QStringLiteral("c2"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt, std::nullopt);
        Q_EMIT fakes->ipc->gotCallMetadata(QStringLiteral("c3"), 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt);
    });
    EXPECT_EQ(entriesStartingWith(journal, "callManager.onCallMetadataUpdated"),
              (Journal{"callManager.onCallMetadataUpdated(c1,Weekly,99,Team)", "callManager.onCallMetadataUpdated(c2,-,-,-)",
                       "callManager.onCallMetadataUpdated(c3,-,-,-)"}));
    EXPECT_THAT(received.unreadCounters, ElementsAre(12, 0));
}

// The program as it is today: no integration root at all.
class WithoutIntegrationTest : public ControllerTest {};

TEST_F(WithoutIntegrationTest, DataIsAcceptedAndOnlyTheCallManagerGetsItsPart)
{
    Logger::ScopedRecordCapture logs;
    const int result = run({"--rpc-plaintext"}, [&] {
        Q_EMIT fakes->ipc->gotPartiesData({entry("1", "{}"), entry("x", "{}")});
        Q_EMIT fakes->ipc->gotPartiesInfo(std::nullopt, QStringLiteral("42"), {party(9, "Ann", "a9")});
        Q_EMIT fakes->ipc->gotContactListPage(std::nullopt, QStringLiteral("s1"), 1, true, {contact("9", "Ann")});
        Q_EMIT fakes->ipc->gotContactListPageError(std::nullopt, QStringLiteral("s1"), 2, 500);
        Q_EMIT fakes->ipc->gotContactListClosed(QStringLiteral("s1"), 0);
        Q_EMIT fakes->ipc->gotCallMetadata(QStringLiteral("c1"), 3, QStringLiteral("d"), std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt);
        deliverQueued();
        finish();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(contains(journal, "messengerIntegration"));
    EXPECT_TRUE(contains(journal, "callManager.onCallMetadataUpdated(c1,d,-,-)"));
    EXPECT_THAT(messages(slotRecords(logs)), ::testing::IsEmpty());
}

// The messenger's users info over the real link: the records reach the providers through the
// adapter and the controller, and the product-specific data the flags and organizations.
class ParticipantDataLinkTest : public ParticipantDataTest {
protected:
    ParticipantDataLinkTest()
        : m_authority("Participant Data Link Test")
        , m_serverIdentity(m_authority.issueServer())
        , m_clientIdentity(m_authority.issueClient())
    {
        fakes->adapterFactory = [this] {
            auto adapter = std::make_shared<IpcServerAdapterImpl>(0, false, false, m_authority.tlsMaterial(m_serverIdentity));
            m_adapter = adapter.get();
            return adapter;
        };
    }

    rudiv::test_support::CertificateAuthority m_authority;
    rudiv::test_support::Identity m_serverIdentity;
    rudiv::test_support::Identity m_clientIdentity;
    IpcServerAdapterImpl* m_adapter = nullptr;
};

TEST_F(ParticipantDataLinkTest, UsersInfoFromTheMessengerReachesTheProviders)
{
    fake->readable[R"({"official":true})"] = {true, {{21, "Org"}}};
    bool delivered = false;
    const int result = run({"--rpc-plaintext"}, [&] {
        calls::sdk::Client client(m_authority.clientConfig(m_clientIdentity, m_adapter->serverPort()));
        client.start();
        calls::sdk::UserInfo user;
        user.userId = "99";
        user.firstNames = {{0, "Ann"}};
        user.avatars = {{0, std::string("https://avatars/99"), std::nullopt}};
        user.productSpecificData = R"({"official":true})";
        auto answers = makeInbox<calls::sdk::DataNotification>();
        client.provide(calls::sdk::DataUsersInfo{"42", {user}}, answers->sink());
        delivered = QTest::qWaitFor([&] { return received.flags.size() == 1 && answers->size() == 1; }, kEventWaitMs);
        finish();
    });
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(delivered);

    ASSERT_EQ(received.avatarParties.size(), 1u);
    ASSERT_EQ(received.avatarParties[0].size(), 1u);
    EXPECT_EQ(received.avatarParties[0][0].getEntityId(), account::EntityId(99, account::EntityKind::User));
    EXPECT_EQ(received.avatarParties[0][0].getAvatarUrl(), "https://avatars/99");
    EXPECT_EQ(received.nameParties, received.avatarParties);
    EXPECT_THAT(received.flags[0], ElementsAre(ContactFlagsChange{99, Controllers::kOfficialContactFlag}));
    EXPECT_THAT(received.contactOrganizations, ElementsAre(ElementsAre(ContactOrganizationsChange{99, {21}})));
    EXPECT_THAT(received.organizations, ElementsAre(ElementsAre(OrganizationChange{21, {21, "Org"}})));
}

} // namespace
