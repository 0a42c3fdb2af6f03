// The participants model of a call: the messenger is asked over the IPC link for the records of
// the ids the calls SDK wants described, in batches, one at a time, each bounded in time.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/orvane_in_call_data_models_factory.h"
#include "account/orvane_participants_data_model.h"
#include "ipc_test_support.h"
#include "message_capture.h"
#include "sdk/account/entity_id.h"

namespace {

using account::EntityId;
using account::EntityKind;
using account::OrvaneParticipantsDataModelImpl;

struct PartiesRequest {
    QString requestId;
    QString ownerId;
    std::vector<std::string> ids;
};

std::vector<EntityId> userIds(const std::vector<std::string>& texts)
{
    std::vector<EntityId> ids;
    for (const std::string& text : texts) {
        ids.emplace_back(text, EntityKind::User);
    }
    return ids;
}

std::vector<std::string> numbered(int first, int count)
{
    std::vector<std::string> texts;
    for (int i = first; i < first + count; ++i) {
        texts.push_back("u" + std::to_string(i));
    }
    return texts;
}

account::ParticipantEntity party(const std::string& id)
{
    return account::ParticipantEntity(account::UserInfo(EntityId(id, EntityKind::User), {}, {}, 0, false, false), QString());
}

// One participants model (more when a test asks) over an adapter without a server; records what it
// asks the messenger and what it publishes.
class ParticipantsModelTest : public QtAppTest {
protected:
    void SetUp() override
    {
        QtAppTest::SetUp();
        QObject::connect(&adapter, &IpcServerAdapter::notifyNeedPartiesInfo,
                         [this](const QString& requestId, const QString& ownerId, const SDK::ApiUserIdVec& ids) {
                             requests.push_back({requestId, ownerId, ids});
                         });
        factory = std::make_unique<account::OrvaneInCallDataModelsFactoryImpl>(QStringLiteral("owner-7"),
                                                                               QStringLiteral("call-text"), adapter);
    }
    void TearDown() override
    {
        models.clear();
        factory.reset();
        QtAppTest::TearDown();
    }

    OrvaneParticipantsDataModelImpl& addModel(std::chrono::milliseconds timeout = std::chrono::milliseconds(60000))
    {
        models.push_back(std::make_unique<OrvaneParticipantsDataModelImpl>(factory.get(), QStringLiteral("owner-7"),
                                                                           QStringLiteral("call-text"), adapter, timeout));
        auto& model = *models.back();
        auto published = std::make_shared<std::vector<std::vector<account::ParticipantEntity>>>();
        QObject::connect(&model, &account::ParticipantsDataModel::gotUpdated, &listener,
                         [published](const std::vector<account::ParticipantEntity>& parties) { published->push_back(parties); });
        publishedBy.push_back(published);
        return model;
    }

    // Delivers an answer as the adapter does: from the messenger's side, queued to the model.
    void answer(const std::optional<QString>& requestId, std::vector<std::string> ids)
    {
        std::vector<account::ParticipantEntity> parties;
        for (const std::string& id : ids) {
            parties.push_back(party(id));
        }
        const std::size_t before = publishedBy.front()->size();
        Q_EMIT adapter.gotPartiesInfo(requestId, QStringLiteral("owner-7"), parties);
        ASSERT_TRUE(waitFor([&] { return publishedBy.front()->size() > before; }));
    }

    static std::vector<std::string> queue(const OrvaneParticipantsDataModelImpl& model)
    {
        return {model.pendingIds().begin(), model.pendingIds().end()};
    }

    SignalOnlyAdapter adapter;
    // Receives what the models publish; a model's deinitialisation drops only its connections to
    // itself.
    QObject listener;
    std::unique_ptr<account::OrvaneInCallDataModelsFactoryImpl> factory;
    std::vector<std::unique_ptr<OrvaneParticipantsDataModelImpl>> models;
    std::vector<std::shared_ptr<std::vector<std::vector<account::ParticipantEntity>>>> publishedBy;
    std::vector<PartiesRequest> requests;
};

TEST_F(ParticipantsModelTest, ManyIdsGoOutInBatchesOfTwentyOneAfterTheOther)
{
    auto& model = addModel();
    model.update(userIds(numbered(0, 45)), false);

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].ids, numbered(0, 20));
    EXPECT_EQ(requests[0].ownerId, QStringLiteral("owner-7"));

    answer(requests[0].requestId, requests[0].ids);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].ids, numbered(20, 20));

    answer(requests[1].requestId, requests[1].ids);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].ids, numbered(40, 5));

    answer(requests[2].requestId, requests[2].ids);
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_FALSE(model.currentRequestId());
    ASSERT_EQ(publishedBy[0]->size(), 3u);
    EXPECT_EQ(publishedBy[0]->at(2).size(), 5u);
}

TEST_F(ParticipantsModelTest, RequestIdsArePrefixedAndNumberedAcrossAllModels)
{
    auto& first = addModel();
    auto& second = addModel();
    first.update(userIds({"a"}), false);
    second.update(userIds({"b"}), false);

    ASSERT_EQ(requests.size(), 2u);
    ASSERT_TRUE(requests[0].requestId.startsWith(QStringLiteral("rvpi_")));
    ASSERT_TRUE(requests[1].requestId.startsWith(QStringLiteral("rvpi_")));
    const qulonglong firstNumber = requests[0].requestId.mid(5).toULongLong();
    EXPECT_GE(firstNumber, 1u);
    EXPECT_EQ(requests[1].requestId, QStringLiteral("rvpi_%1").arg(firstNumber + 1));
}

TEST_F(ParticipantsModelTest, PrioritisedIdsGoToTheFrontInReverseOrder)
{
    auto& model = addModel();
    model.update(userIds({"busy"}), false);
    model.update(userIds({"a", "b", "c"}), true);

    EXPECT_EQ(queue(model), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(ParticipantsModelTest, AWaitingIdMovesOnlyWhenPrioritised)
{
    struct Case {
        const char* name;
        std::string id;
        bool prioritised;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"already at the front", "p", true, {"p", "q", "x"}},
        {"elsewhere, prioritised", "x", true, {"x", "p", "q"}},
        {"elsewhere, not prioritised", "x", false, {"p", "q", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        models.clear();
        publishedBy.clear();
        auto& model = addModel();
        model.update(userIds({"busy"}), false);
        model.update(userIds({"p", "q", "x"}), false);

        model.update(userIds({c.id}), c.prioritised);
        EXPECT_EQ(queue(model), c.expected);
    }
}

TEST_F(ParticipantsModelTest, AnIdInFlightIsNeitherQueuedNorAskedForAgain)
{
    auto& model = addModel();
    model.update(userIds({"a"}), false);
    model.update(userIds({"a"}), true);

    EXPECT_TRUE(queue(model).empty());
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(ParticipantsModelTest, AnAnswerToAnotherRequestIsPublishedButTheRequestKeepsWaiting)
{
    const std::vector<std::optional<QString>> foreignIds = {QStringLiteral("rvpi_999999"), std::nullopt};
    for (const auto& foreignId : foreignIds) {
        SCOPED_TRACE(foreignId.value_or(QStringLiteral("no request id")).toStdString());
        models.clear();
        publishedBy.clear();
        requests.clear();
        auto& model = addModel();
        model.update(userIds(numbered(0, 25)), false);
        const QString inFlight = requests.at(0).requestId;

        answer(foreignId, {"stranger"});

        EXPECT_EQ(publishedBy[0]->size(), 1u);
        EXPECT_EQ(model.currentRequestId(), inFlight);
        EXPECT_EQ(requests.size(), 1u);
    }
}

TEST_F(ParticipantsModelTest, EveryModelPublishesAnAnswerButOnlyTheAskingOneMovesOn)
{
    auto& asking = addModel();
    auto& other = addModel();
    asking.update(userIds(numbered(0, 21)), false);
    other.update(userIds({"b"}), false);
    ASSERT_EQ(requests.size(), 2u);
    const QString othersRequest = requests[1].requestId;

    answer(requests[0].requestId, requests[0].ids);
    ASSERT_TRUE(waitFor([&] { return publishedBy[1]->size() == 1; }));

    EXPECT_EQ(publishedBy[0]->size(), 1u);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].ids, numbered(20, 1));
    EXPECT_EQ(other.currentRequestId(), othersRequest);
}

TEST_F(ParticipantsModelTest, AnUnansweredBatchIsDroppedAfterItsTimeAndTheNextOneGoesOut)
{
    MessageCapture messages;
    auto& model = addModel(std::chrono::milliseconds(50));
    model.update(userIds(numbered(0, 25)), false);
    ASSERT_EQ(requests.size(), 1u);

    ASSERT_TRUE(waitFor([&] { return requests.size() == 2; }));
    EXPECT_EQ(requests[1].ids, numbered(20, 5));
    EXPECT_NE(requests[1].requestId, requests[0].requestId);
    EXPECT_TRUE(messages.has(QtWarningMsg, "OrvaneParticipantsDataModelImpl:onRequestTimeout(): " + requests[0].requestId));

    // The lost ids are not asked for again: once the last batch times out too, nothing is left.
    ASSERT_TRUE(waitFor([&] { return !model.currentRequestId(); }));
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_TRUE(queue(model).empty());
}

TEST_F(ParticipantsModelTest, AnAnswerBeforeTheTimeoutEndsTheRequestForGood)
{
    auto& model = addModel(std::chrono::milliseconds(50));
    model.update(userIds({"a"}), false);
    answer(requests.at(0).requestId, {"a"});
    model.update(userIds({"b"}), false);
    ASSERT_EQ(requests.size(), 2u);

    // The first request's timer fires for a request that is no longer current and changes nothing;
    // the second times out on its own.
    ASSERT_TRUE(waitFor([&] { return !model.currentRequestId(); }));
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(ParticipantsModelTest, CancelWithdrawsWaitingIdsAndOnlyReportsThoseInFlight)
{
    MessageCapture messages;
    auto& model = addModel();
    model.update(userIds({"a", "b"}), false);
    model.update(userIds({"c", "d", "e"}), false);
    // "a" and "b" are in flight; "c", "d" and "e" wait.
    ASSERT_EQ(queue(model), (std::vector<std::string>{"c", "d", "e"}));

    model.cancel(userIds({"d", "a", "nobody"}));

    EXPECT_EQ(queue(model), (std::vector<std::string>{"c", "e"}));
    EXPECT_TRUE(messages.has(QtInfoMsg, "parties info is already requested for 1 ones"));
    answer(requests.at(0).requestId, {"a", "b"});
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].ids, (std::vector<std::string>{"c", "e"}));
}

TEST_F(ParticipantsModelTest, AnEmptyListRequestsNothing)
{
    MessageCapture messages;
    auto& model = addModel();
    model.update({}, false);

    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(messages.has(QtWarningMsg, "OrvaneParticipantsDataModelImpl:update(): empty party ID set is requested"));
}

TEST_F(ParticipantsModelTest, AnInactiveModelRequestsNothingButStillPublishesAnswers)
{
    MessageCapture messages;
    auto& model = addModel();
    model.update(userIds({"a", "b"}), false);
    model.deinit();
    EXPECT_FALSE(model.isActive());

    model.update(userIds({"c"}), false);
    model.cancel(userIds({"a"}));
    model.deinit();

    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(messages.has(QtWarningMsg, "OrvaneParticipantsDataModelImpl:update(): already inactive, ignore"));
    EXPECT_TRUE(messages.has(QtWarningMsg, "OrvaneParticipantsDataModelImpl:cancel(): already inactive, ignore"));
    EXPECT_TRUE(messages.has(QtWarningMsg, "OrvaneParticipantsDataModelImpl:deinit(): already inactive, ignore"));
    answer(requests[0].requestId, {"a", "b"});
    EXPECT_EQ(publishedBy[0]->size(), 1u);
}

TEST_F(ParticipantsModelTest, ExternalKeysResolveToUserIdsByNumberOrText)
{
    auto& model = addModel();

    const EntityId numeric = model.resolveKey(calls::ParticipantKeyExternal("12345", calls::signaling::ExternalType::ORVANE));
    EXPECT_EQ(numeric.getNumericValue(), std::optional<std::int64_t>(12345));
    EXPECT_EQ(numeric.getKind(), EntityKind::User);

    const EntityId text = model.resolveKey(calls::ParticipantKeyExternal("abc", calls::signaling::ExternalType::ORVANE));
    EXPECT_EQ(text.getValue(), "abc");
    EXPECT_FALSE(text.getNumericValue());
    EXPECT_EQ(text.getKind(), EntityKind::User);
}

TEST_F(ParticipantsModelTest, KeysThatNameNoExternalUserResolveToNothing)
{
    auto& model = addModel();
    // The internal key is a programming error of the caller (reported), the unset key is not.
    EXPECT_FALSE(model.resolveKey(calls::ParticipantKeyInternal(5, calls::signaling::IdType::USER)).isValid());
    EXPECT_FALSE(model.resolveKey(calls::ParticipantKeyExternal("", calls::signaling::ExternalType::ORVANE)).isValid());
    EXPECT_FALSE(model.resolveKey(calls::ParticipantKeyCommon()).isValid());
}

} // namespace
