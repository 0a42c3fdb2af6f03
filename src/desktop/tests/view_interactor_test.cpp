#include "foundation/view_interactor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/logger_records.h"

namespace {

class IFakeView {
public:
    virtual ~IFakeView() = default;
    virtual void show(const std::string& text) = 0;
};

class FakeView : public Utilities::Ui::GuardedQObject<IFakeView> {
public:
    using GuardedQObject::GuardedQObject;
    void show(const std::string& text) override
    {
        shown.push_back(text);
        threads.push_back(QThread::currentThread());
    }
    std::vector<std::string> shown;
    std::vector<QThread*> threads;
};

using Interactor = Utilities::Ui::QtViewInteractor<IFakeView>;

// Answers "not the UI thread" even on it.
class OffThreadInteractor : public Interactor {
public:
    using Interactor::Interactor;
    bool isUiThread() const override { return false; }
};

std::function<void(IFakeView*)> show(const std::string& text)
{
    return [text](IFakeView* view) { view->show(text); };
}

class ViewInteractorTest : public ::testing::Test {
protected:
    ViewInteractorTest()
        : m_app(m_argc, m_argv)
    {
    }

    // Delivers everything posted to the application so far: a marker posted last ends the loop.
    void drainPosted()
    {
        QEventLoop loop;
        bool reached = false;
        QMetaObject::invokeMethod(
            &m_app,
            [&] {
                reached = true;
                loop.quit();
            },
            Qt::QueuedConnection);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_TRUE(reached);
    }

    int m_argc = 1;
    char m_name[16] = "desktop";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app;
    Logger::ScopedRecordCapture m_log;
};

TEST_F(ViewInteractorTest, NullViewIsRefused)
{
    try {
        Interactor interactor(nullptr);
        FAIL() << "constructed over a null view";
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "view is null");
    }
}

TEST_F(ViewInteractorTest, SafeInvokeOnTheUiThreadRunsAtOnce)
{
    FakeView view;
    Interactor interactor(&view);
    interactor.safeInvoke(show("now"));
    EXPECT_EQ(view.shown, std::vector<std::string>{"now"});
}

TEST_F(ViewInteractorTest, SafeInvokeQueuedRunsAfterReturningToTheLoop)
{
    FakeView view;
    Interactor interactor(&view);
    interactor.safeInvokeQueued(show("later"));
    EXPECT_TRUE(view.shown.empty());
    drainPosted();
    EXPECT_EQ(view.shown, std::vector<std::string>{"later"});
}

TEST_F(ViewInteractorTest, WorkerCallsRunOnTheUiThreadInPostingOrder)
{
    FakeView view;
    Interactor interactor(&view);
    std::atomic<bool> ranBeforeReturn{false};
    std::thread worker([&] {
        interactor.safeInvoke(show("first"));
        interactor.safeInvokeQueued(show("second"));
        interactor.safeInvoke(show("third"));
        ranBeforeReturn = !view.shown.empty();
    });
    worker.join();
    EXPECT_FALSE(ranBeforeReturn);
    drainPosted();
    EXPECT_EQ(view.shown, (std::vector<std::string>{"first", "second", "third"}));
    for (auto* thread : view.threads) {
        EXPECT_EQ(thread, m_app.thread());
    }
}

TEST_F(ViewInteractorTest, ViewDestroyedBeforeTheRunDropsTheCallSilently)
{
    auto view = std::make_unique<FakeView>();
    Interactor interactor(view.get());
    bool called = false;
    interactor.safeInvokeQueued([&called](IFakeView*) { called = true; });
    view.reset();
    drainPosted();
    EXPECT_FALSE(called);
    interactor.safeInvoke([&called](IFakeView*) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(m_log.withCategory("QtViewInteractor").empty());
}

TEST_F(ViewInteractorTest, PostedCallOutlivesTheInteractor)
{
    FakeView view;
    auto interactor = std::make_unique<Interactor>(&view);
    interactor->safeInvokeQueued(show("after"));
    interactor.reset();
    drainPosted();
    EXPECT_EQ(view.shown, std::vector<std::string>{"after"});
}

TEST_F(ViewInteractorTest, ThrowingCallbackIsLoggedAndTheNextCallWorks)
{
    FakeView view;
    Interactor interactor(&view);
    interactor.safeInvoke([](IFakeView*) { throw std::runtime_error("view exploded"); });
    const auto records = m_log.withCategory("QtViewInteractor");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, Logger::Severity::Error);
    EXPECT_EQ(records[0].message, "view exploded");
    EXPECT_EQ(records[0].function, "doInvoke");

    interactor.safeInvoke(show("fine"));
    EXPECT_EQ(view.shown, std::vector<std::string>{"fine"});
}

TEST_F(ViewInteractorTest, ThrowingQueuedCallbackDoesNotStopTheLoop)
{
    FakeView view;
    Interactor interactor(&view);
    interactor.safeInvokeQueued([](IFakeView*) { throw 7; });
    interactor.safeInvokeQueued(show("next"));
    drainPosted();
    EXPECT_EQ(view.shown, std::vector<std::string>{"next"});
    const auto records = m_log.withCategory("QtViewInteractor");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Unknown error");
}

TEST_F(ViewInteractorTest, EmptyCallbackIsLogged)
{
    FakeView view;
    Interactor interactor(&view);
    interactor.safeInvoke({});
    interactor.safeInvokeQueued({});
    const auto records = m_log.withCategory("QtViewInteractor");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "callback is null");
    EXPECT_EQ(records[0].function, "safeInvoke");
    EXPECT_EQ(records[1].function, "safeInvokeQueued");
}

TEST_F(ViewInteractorTest, OverriddenUiThreadAnswerQueuesSafeInvoke)
{
    FakeView view;
    OffThreadInteractor interactor(&view);
    interactor.safeInvoke(show("queued"));
    EXPECT_TRUE(view.shown.empty());
    drainPosted();
    EXPECT_EQ(view.shown, std::vector<std::string>{"queued"});
}

TEST(ViewInteractorWithoutApplicationTest, CallsAreDroppedAndLogged)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    Logger::ScopedRecordCapture log;
    FakeView view;
    Interactor interactor(&view);
    bool called = false;
    interactor.safeInvoke([&called](IFakeView*) { called = true; });
    interactor.safeInvokeQueued([&called](IFakeView*) { called = true; });
    EXPECT_FALSE(called);
    const auto records = log.withCategory("QtViewInteractor");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "Qt application is null");
    EXPECT_EQ(records[1].message, "Qt application is null");
}

} // namespace
