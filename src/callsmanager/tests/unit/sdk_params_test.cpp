#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "calls_thread_scheduler.h"
#include "fakes.h"
#include "platform/logger_records.h"
#include "sdk_params_provider.h"

namespace {

using namespace CallsTest;
using Calls::SdkParamId;
using Calls::SdkParamValue;
using Calls::Native::CallsThreadScheduler;
using Calls::Native::SdkParamsProvider;
using testing::ElementsAre;

class ParamsObserver final : public Calls::ISdkParamsObserver {
public:
    ParamsObserver(Journal& journal, std::string name, const Calls::ICallsThreadChecker& thread)
        : m_journal(journal)
        , m_name(std::move(name))
        , m_thread(thread)
    {
    }
    void onSdkParamChanged(SdkParamId id, SdkParamValue value) override
    {
        std::string text = m_name + "." + std::to_string(static_cast<int>(id));
        if (const auto* flag = std::get_if<bool>(&value)) {
            text += *flag ? "=true" : "=false";
        }
        if (!m_thread.isCallsThread()) {
            text += " off the calls thread";
        }
        m_journal.add(text);
        if (throwing) {
            throw std::runtime_error("observer failed");
        }
    }

    bool throwing = false;

private:
    Journal& m_journal;
    std::string m_name;
    const Calls::ICallsThreadChecker& m_thread;
};

class SdkParamsProviderTest : public testing::Test {
protected:
    ~SdkParamsProviderTest() override { scheduler->stop(); }

    // Lets the calls thread run what was posted so far.
    void drain()
    {
        std::promise<void> done;
        scheduler->invokeInCallsThread([&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(kWait), std::future_status::ready);
    }
    std::shared_ptr<ParamsObserver> observer(const std::string& name)
    {
        return std::make_shared<ParamsObserver>(journal, name, *scheduler);
    }

    Journal journal;
    std::shared_ptr<CallsThreadScheduler> scheduler = std::make_shared<CallsThreadScheduler>();
    std::shared_ptr<SdkParamsProvider> provider = SdkParamsProvider::create(scheduler);
};

TEST_F(SdkParamsProviderTest, NewcomerHearsTheStoredValuesInIdOrderOnTheCallsThread)
{
    provider->setValue(SdkParamId::DisplayMode, OvTypes::Calls::DisplayMode::Replicated);
    provider->setValue(SdkParamId::MicrophonesSet, std::vector<std::string>{"mic"});
    auto first = observer("first");
    provider->attachObserver(first);
    drain();
    EXPECT_THAT(journal.entries(), ElementsAre("first.0", "first.8"));
}

TEST_F(SdkParamsProviderTest, EveryValueReachesEveryObserverEvenWhenUnchanged)
{
    auto first = observer("first");
    auto second = observer("second");
    provider->attachObserver(first);
    provider->attachObserver(second);
    provider->attachObserver(first);
    provider->setValue(SdkParamId::ServiceConnected, true);
    provider->setValue(SdkParamId::ServiceConnected, true);
    drain();
    EXPECT_THAT(journal.entries(), ElementsAre("first.3=true", "second.3=true", "first.3=true", "second.3=true"));
}

TEST_F(SdkParamsProviderTest, AnotherAlternativeReplacesTheStoredValue)
{
    provider->setValue(SdkParamId::CamerasSet, std::vector<std::string>{"cam"});
    provider->setValue(SdkParamId::CamerasSet, false);
    auto late = observer("late");
    provider->attachObserver(late);
    drain();
    EXPECT_THAT(journal.entries(), ElementsAre("late.1=false"));
}

TEST_F(SdkParamsProviderTest, ThrowingObserverIsLoggedAndOnlyMissesThatValue)
{
    Logger::ScopedRecordCapture capture;
    auto first = observer("first");
    auto second = observer("second");
    provider->attachObserver(first);
    provider->attachObserver(second);
    first->throwing = true;
    provider->setValue(SdkParamId::ServiceConnected, true);
    drain();
    first->throwing = false;
    provider->setValue(SdkParamId::ServiceConnected, false);
    drain();
    EXPECT_THAT(journal.entries(), ElementsAre("first.3=true", "first.3=false", "second.3=false"));
    const auto records = capture.withCategory("ObserverStorage");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "observer failed");
}

TEST_F(SdkParamsProviderTest, DetachedAndExpiredObserversAreNotCalled)
{
    auto first = observer("first");
    auto second = observer("second");
    provider->attachObserver(first);
    provider->attachObserver(second);
    provider->detachObserver(first);
    second.reset();
    auto gone = observer("gone");
    std::weak_ptr<Calls::ISdkParamsObserver> expired = gone;
    gone.reset();
    provider->attachObserver(expired);
    provider->setValue(SdkParamId::ServiceConnected, true);
    drain();
    EXPECT_TRUE(journal.entries().empty());
}

TEST_F(SdkParamsProviderTest, QueuedValueForAReleasedProviderReachesNobody)
{
    auto first = observer("first");
    provider->attachObserver(first);
    drain();
    std::promise<void> release;
    scheduler->invokeInCallsThread([released = release.get_future().share()] { released.wait(); });
    provider->setValue(SdkParamId::ServiceConnected, true);
    provider.reset();
    release.set_value();
    drain();
    EXPECT_TRUE(journal.entries().empty());
}

} // namespace
