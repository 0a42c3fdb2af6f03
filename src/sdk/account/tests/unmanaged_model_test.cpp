#include <gtest/gtest.h>

#include <QObject>

#include <cstdlib>
#include <memory>
#include <vector>

#include "manager_log_capture.h"
#include "sdk/account/in_call_data_models_factory.h"
#include "sdk/account/join_link_data_model.h"
#include "sdk/account/participants_data_model.h"

namespace {

using account::ModelId;

class TestJoinLinkModel final : public account::JoinLinkDataModel {
public:
    explicit TestJoinLinkModel(account::UnmanagedContainer* container)
        : JoinLinkDataModel(container)
    {
        // A connection of the model to itself, which deactivation must drop.
        connect(this, &JoinLinkDataModel::gotError, this, [this] { ++selfCalls; });
    }

    bool getInfo(bool) override { return isActive(); }

    int selfCalls = 0;
};

class TestParticipantsModel final : public account::ParticipantsDataModel {
public:
    using ParticipantsDataModel::ParticipantsDataModel;

    void deinit() override { deactivate(); }
    account::EntityId resolveKey(const calls::ParticipantKeyCommon&) override { return {}; }
    void update(const std::vector<account::EntityId>&, bool) override {}
    void cancel(const std::vector<account::EntityId>&) override {}
};

class TestFactory final : public account::InCallDataModelsFactory {
public:
    std::unique_ptr<account::CallDataModel> createCallDataModel() override { return {}; }
    std::unique_ptr<account::ParticipantsDataModel> createParticipantsDataModel() override
    {
        return std::make_unique<TestParticipantsModel>(this);
    }
    std::unique_ptr<account::EditedNamesDataModel> createEditedNamesDataModel() override { return {}; }
    std::unique_ptr<account::JoinLinkDataModel> createJoinLinkDataModel() override
    {
        return std::make_unique<TestJoinLinkModel>(this);
    }
    std::unique_ptr<account::LiveStreamDataModel> createLiveStreamDataModel(std::int64_t) override { return {}; }
};

TEST(UnmanagedModelDeathTest, TheFirstModelOfTheProcessGetsIdOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs only this test, so its counter starts afresh.
    EXPECT_EXIT(
        {
            TestFactory factory;
            const auto first = factory.createParticipantsDataModel();
            const auto second = factory.createJoinLinkDataModel();
            std::exit(first->getId() == 1 && second->getId() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(UnmanagedModelTest, IdsFollowEachOtherWhateverTheKind)
{
    TestFactory factory;
    const auto a = factory.createJoinLinkDataModel();
    const auto b = factory.createParticipantsDataModel();
    const auto c = factory.createJoinLinkDataModel();
    EXPECT_EQ(b->getId(), a->getId() + 1);
    EXPECT_EQ(c->getId(), b->getId() + 1);
}

TEST(UnmanagedModelTest, ACreatedModelIsActiveAndTracked)
{
    TestFactory factory;
    const auto model = factory.createParticipantsDataModel();
    EXPECT_TRUE(model->isActive());
    EXPECT_EQ(model->parent(), nullptr);
    EXPECT_TRUE(factory.isTracked(model->getId()));
    EXPECT_EQ(factory.trackedCount(), 1u);
}

TEST(UnmanagedModelTest, DestroyingAModelDropsItsEntryBeforeItsQObjectPartGoes)
{
    TestFactory factory;
    auto model = factory.createJoinLinkDataModel();
    const ModelId id = model->getId();
    std::vector<ModelId> announced;
    QObject::connect(model.get(), &account::UnmanagedModelBase::gotDeleted, &factory,
                     [&announced](ModelId deleted) { announced.push_back(deleted); });
    bool trackedWhileQObjectDies = true;
    QObject::connect(model.get(), &QObject::destroyed, &factory, [&] { trackedWhileQObjectDies = factory.isTracked(id); });

    model.reset();

    EXPECT_EQ(announced, std::vector<ModelId>{id});
    EXPECT_FALSE(trackedWhileQObjectDies);
    EXPECT_EQ(factory.trackedCount(), 0u);
    factory.deinitModels(); // must not reach the destroyed model
}

TEST(UnmanagedModelTest, DeactivateDropsOnlyTheModelsConnectionsToItself)
{
    TestFactory factory;
    const auto model = factory.createJoinLinkDataModel();
    auto* joinLink = static_cast<TestJoinLinkModel*>(model.get());
    QObject listener;
    int outsideCalls = 0;
    QObject::connect(joinLink, &account::JoinLinkDataModel::gotError, &listener, [&outsideCalls] { ++outsideCalls; });

    Q_EMIT joinLink->gotError({});
    joinLink->deactivate();
    Q_EMIT joinLink->gotError({});

    EXPECT_FALSE(joinLink->isActive());
    EXPECT_FALSE(joinLink->getInfo(false));
    EXPECT_EQ(joinLink->selfCalls, 1);
    EXPECT_EQ(outsideCalls, 2);
    EXPECT_TRUE(factory.isTracked(joinLink->getId()));
}

TEST(UnmanagedModelTest, DeactivatingAnInactiveModelChangesNothing)
{
    TestFactory factory;
    const auto model = factory.createJoinLinkDataModel();
    QObject listener;
    int outsideCalls = 0;
    QObject::connect(model.get(), &account::JoinLinkDataModel::gotError, &listener, [&outsideCalls] { ++outsideCalls; });
    model->deactivate();

    model->deactivate();
    Q_EMIT model->gotError({});

    EXPECT_FALSE(model->isActive());
    EXPECT_EQ(outsideCalls, 1);
    EXPECT_TRUE(factory.isTracked(model->getId()));
}

TEST(UnmanagedModelTest, DeinitModelsDeactivatesTheLiveModelsOnly)
{
    TestFactory factory;
    const auto kept = factory.createParticipantsDataModel();
    auto gone = factory.createJoinLinkDataModel();
    const auto other = factory.createJoinLinkDataModel();
    gone.reset();

    factory.deinitModels();

    EXPECT_FALSE(kept->isActive());
    EXPECT_FALSE(other->isActive());
    EXPECT_EQ(factory.trackedCount(), 2u);
}

TEST(UnmanagedModelTest, DeinitModelsWithoutLiveModelsDoesNothing)
{
    TestFactory empty;
    empty.deinitModels();
    EXPECT_EQ(empty.trackedCount(), 0u);

    TestFactory drained;
    drained.createParticipantsDataModel().reset();
    drained.deinitModels();
    EXPECT_EQ(drained.trackedCount(), 0u);
}

TEST(UnmanagedModelTest, RegisteringAModelTwiceKeepsOneEntryUntilItIsDeleted)
{
    TestFactory factory;
    auto model = factory.createParticipantsDataModel();
    const ModelId id = model->getId();

    factory.registerModel(model.get());
    EXPECT_EQ(factory.trackedCount(), 1u);

    // Both deletion handlers run; the second finds nothing to erase.
    model.reset();
    EXPECT_FALSE(factory.isTracked(id));
    EXPECT_EQ(factory.trackedCount(), 0u);
}

TEST(UnmanagedModelTest, ModelsOutliveTheirFactory)
{
    auto factory = std::make_unique<TestFactory>();
    auto model = factory->createParticipantsDataModel();
    factory.reset();

    EXPECT_TRUE(model->isActive());
    model->deinit();
    EXPECT_FALSE(model->isActive());
    model.reset(); // announces its deletion to nobody
}

TEST(UnmanagedModelTest, AModelWithoutContainerIsReportedAndStillUsable)
{
    ManagerLogCapture log;
    TestJoinLinkModel model(nullptr);
    EXPECT_EQ(log.countAsserts("container"), 1);
    EXPECT_TRUE(model.isActive());
}

} // namespace
