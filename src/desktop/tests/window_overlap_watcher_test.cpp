#include "desktop/window_overlap_watcher.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/is_ui_thread.h"
#include "desktop/screen_saver.h"
#include "foundation/check_exception.h"

namespace {

class WindowOverlapWatcherTest : public ::testing::Test {
protected:
    WindowOverlapWatcherTest()
        : m_app(m_argc, m_argv)
        , m_watcher(Utilities::createWindowOverlapWatcher(&m_parent))
    {
    }

    std::function<void(bool)> recorder(std::vector<bool>& calls)
    {
        return [&calls](bool covered) { calls.push_back(covered); };
    }

    // Runs `operation` on a worker thread and returns the text of the CheckException it threw.
    template <typename Operation>
    static std::string throwOnWorker(Operation operation)
    {
        std::string message;
        std::thread([&] {
            try {
                operation();
            } catch (const Utilities::CheckException& error) {
                message = error.what();
            }
        }).join();
        return message;
    }

    int m_argc = 1;
    char m_name[16] = "desktop";
    char* m_argv[2] = {m_name, nullptr};
    QGuiApplication m_app;
    QObject m_parent;
    Utilities::IWindowOverlapWatcher* m_watcher;
};

TEST_F(WindowOverlapWatcherTest, IsAQtChildOfItsParent)
{
    auto* object = dynamic_cast<QObject*>(m_watcher);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->parent(), &m_parent);
    EXPECT_FALSE(m_watcher->isOverlapped());
}

TEST_F(WindowOverlapWatcherTest, RefreshBeforeStartDoesNothing)
{
    m_watcher->refresh();
    EXPECT_FALSE(m_watcher->isOverlapped());
}

TEST_F(WindowOverlapWatcherTest, FirstRefreshAfterStartReportsCoveredOnce)
{
    std::vector<bool> calls;
    m_watcher->start(nullptr, nullptr, recorder(calls));
    EXPECT_FALSE(m_watcher->isOverlapped());
    m_watcher->refresh();
    m_watcher->refresh();
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_TRUE(m_watcher->isOverlapped());
}

TEST_F(WindowOverlapWatcherTest, StopResetsWithoutCallingBack)
{
    std::vector<bool> calls;
    m_watcher->start(nullptr, nullptr, recorder(calls));
    m_watcher->refresh();
    m_watcher->stop();
    EXPECT_FALSE(m_watcher->isOverlapped());
    m_watcher->refresh();
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_FALSE(m_watcher->isOverlapped());
}

TEST_F(WindowOverlapWatcherTest, SecondStartReplacesTheFirst)
{
    std::vector<bool> first;
    std::vector<bool> second;
    m_watcher->start(nullptr, nullptr, recorder(first));
    m_watcher->refresh();
    m_watcher->start(nullptr, nullptr, recorder(second));
    EXPECT_FALSE(m_watcher->isOverlapped());
    m_watcher->refresh();
    EXPECT_EQ(first, std::vector<bool>{true});
    EXPECT_EQ(second, std::vector<bool>{true});
}

TEST_F(WindowOverlapWatcherTest, OverlayDestroyedAfterStartIsHarmless)
{
    QWindow watched;
    auto overlay = std::make_unique<QWindow>();
    overlay->show();
    std::vector<bool> calls;
    m_watcher->start(&watched, overlay.get(), recorder(calls));
    overlay.reset();
    m_watcher->refresh();
    EXPECT_EQ(calls, std::vector<bool>{true});
    m_watcher->start(&watched, nullptr, recorder(calls));
    m_watcher->refresh();
    EXPECT_EQ(calls, (std::vector<bool>{true, true}));
}

TEST_F(WindowOverlapWatcherTest, EmptyCallbackStillTracksTheState)
{
    m_watcher->start(nullptr, nullptr, {});
    m_watcher->refresh();
    EXPECT_TRUE(m_watcher->isOverlapped());
}

TEST_F(WindowOverlapWatcherTest, OperationsOffTheUiThreadThrowAndChangeNothing)
{
    EXPECT_EQ(throwOnWorker([this] { m_watcher->start(nullptr, nullptr, {}); }), "not Ui thread");
    m_watcher->refresh();
    EXPECT_FALSE(m_watcher->isOverlapped()) << "the failed start left the watcher idle";

    m_watcher->start(nullptr, nullptr, {});
    m_watcher->refresh();
    EXPECT_EQ(throwOnWorker([this] { m_watcher->stop(); }), "not Ui thread");
    EXPECT_EQ(throwOnWorker([this] { m_watcher->refresh(); }), "not Ui thread");
    EXPECT_TRUE(m_watcher->isOverlapped());
    bool overlappedOnWorker = false;
    std::thread([&] { overlappedOnWorker = m_watcher->isOverlapped(); }).join();
    EXPECT_TRUE(overlappedOnWorker);
}

TEST_F(WindowOverlapWatcherTest, DeletionThroughTheInterface)
{
    std::vector<bool> calls;
    auto* watcher = Utilities::createWindowOverlapWatcher(nullptr);
    watcher->start(nullptr, nullptr, recorder(calls));
    delete watcher;
    EXPECT_TRUE(calls.empty());
}

TEST_F(WindowOverlapWatcherTest, UiThreadIsTheApplicationThread)
{
    EXPECT_TRUE(Utilities::Ui::isUiThread());
    bool onWorker = true;
    std::thread([&onWorker] { onWorker = Utilities::Ui::isUiThread(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST(ScreenSaverTest, HandlerBaseNeverCallsOnThisPlatform)
{
    class Handler : public Utilities::ScreenSaver::AbstractHandler {
    public:
        void onScreenLocked() override { ++calls; }
        void onScreenUnlocked() override { ++calls; }
        int calls = 0;
    };
    auto handler = std::make_unique<Handler>();
    Utilities::ScreenSaver::registerMainWindow(nullptr);
    EXPECT_EQ(handler->calls, 0);
}

} // namespace
