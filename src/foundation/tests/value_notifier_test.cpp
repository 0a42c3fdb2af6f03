#include "foundation/value_notifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "test_support/default_log_capture.h"
#include "foundation/main_thread.h"

namespace {

void countEmissions(const ui_utils::ValueObserver& observer, int& counter)
{
    QObject::connect(&observer, &ui_utils::ValueNotifier::gotOwnerChanged, [&counter] { ++counter; });
}

TEST(ValueNotifierTest, NamesAndMetaObject)
{
    ui_utils::ValueNotifier notifier;
    EXPECT_EQ(notifier.objectName(), QStringLiteral("ValueNotifier"));
    EXPECT_EQ(notifier.parent(), nullptr);
    EXPECT_STREQ(notifier.metaObject()->className(), "ui_utils::ValueNotifier");

    ui_utils::ObservedValueManager manager;
    ui_utils::ValueObserver attached(manager);
    EXPECT_EQ(attached.objectName(), QStringLiteral("ValueObserver"));
    EXPECT_STREQ(attached.metaObject()->className(), "ui_utils::ValueNotifier");

    ui_utils::ValueObserver detached;
    EXPECT_EQ(detached.objectName(), QStringLiteral("ValueNotifier"));
}

TEST(ValueNotifierTest, EverySetAndResetEmitsOnce)
{
    ui_utils::ObservedValueManager manager;
    ui_utils::ValueObserver observer(manager);
    int emitted = 0;
    countEmissions(observer, emitted);

    manager.set(std::any(42));
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(std::any_cast<int>(observer.value()), 42);

    manager.set(std::any(42));
    EXPECT_EQ(emitted, 2) << "an unchanged value still notifies";

    manager.reset();
    EXPECT_EQ(emitted, 3);
    EXPECT_FALSE(observer.value().has_value());

    manager.reset();
    EXPECT_EQ(emitted, 4) << "resetting an empty value still notifies";
}

TEST(ValueNotifierTest, OnlyTheLastAttachedObserverHearsChanges)
{
    ui_utils::ObservedValueManager manager;
    ui_utils::ValueObserver first(manager);
    ui_utils::ValueObserver second(manager);
    int firstCount = 0;
    int secondCount = 0;
    countEmissions(first, firstCount);
    countEmissions(second, secondCount);

    manager.set(std::any(std::string("owner")));
    EXPECT_EQ(firstCount, 0);
    EXPECT_EQ(secondCount, 1);
    // Both still read the manager's value.
    EXPECT_EQ(std::any_cast<std::string>(first.value()), "owner");
}

TEST(ValueNotifierTest, ChangeAfterTheObserverIsGoneIsHarmless)
{
    ui_utils::ObservedValueManager manager;
    auto observer = std::make_unique<ui_utils::ValueObserver>(manager);
    int emitted = 0;
    countEmissions(*observer, emitted);
    observer.reset();
    manager.set(std::any(1));
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(std::any_cast<int>(manager.value()), 1);
}

TEST(ValueNotifierTest, DetachedObserverIsSilentAndEmpty)
{
    ui_utils::ValueObserver observer;
    EXPECT_FALSE(observer.value().has_value());
    ui_utils::ValueObserver other;
    EXPECT_EQ(&observer.value(), &other.value()) << "one shared empty value";
}

TEST(ValueNotifierTest, ReplacedCallbackIsNotCalled)
{
    ui_utils::ObservedValueManager manager;
    int old = 0;
    int current = 0;
    manager.setOnChanged([&old] { ++old; });
    manager.setOnChanged([&current] { ++current; });
    manager.set(std::any(1));
    EXPECT_EQ(old, 0);
    EXPECT_EQ(current, 1);
}

class MainThreadTest : public ::testing::Test {
protected:
    MainThreadTest()
        : m_app(m_argc, m_argv)
    {
    }

    // Runs the event loop until `finish` is called, within a generous bound; false on timeout.
    bool runUntilFinished(const std::function<void(std::function<void()>)>& start)
    {
        QEventLoop loop;
        bool finished = false;
        start([&] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (!finished) {
            loop.exec();
        }
        return finished;
    }

    int m_argc = 1;
    char m_name[16] = "foundation";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app;
};

TEST_F(MainThreadTest, AutoConnectionOnTheMainThreadRunsAtOnce)
{
    bool ran = false;
    EXPECT_TRUE(ui_utils::invokeOnMainThread([&ran] { ran = true; }, Qt::AutoConnection));
    EXPECT_TRUE(ran);
}

TEST_F(MainThreadTest, QueuedConnectionRunsLater)
{
    bool ran = false;
    bool ranBeforeReturn = true;
    EXPECT_TRUE(runUntilFinished([&](std::function<void()> finish) {
        EXPECT_TRUE(ui_utils::invokeOnMainThread(
            [&ran, finish] {
                ran = true;
                finish();
            },
            Qt::QueuedConnection));
        ranBeforeReturn = ran;
    }));
    EXPECT_FALSE(ranBeforeReturn);
}

TEST_F(MainThreadTest, WorkerThreadCallRunsLaterOnTheMainThread)
{
    std::atomic<QThread*> ranOn{nullptr};
    std::atomic<bool> accepted{false};
    std::atomic<bool> ranBeforeReturn{false};
    EXPECT_TRUE(runUntilFinished([&](std::function<void()> finish) {
        std::thread([&] {
            accepted = ui_utils::invokeOnMainThread(
                [&ranOn, finish] {
                    ranOn = QThread::currentThread();
                    finish();
                },
                Qt::AutoConnection);
            ranBeforeReturn = ranOn.load() != nullptr;
        }).join();
    }));
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(ranBeforeReturn);
    EXPECT_EQ(ranOn.load(), m_app.thread());
}

TEST_F(MainThreadTest, PostToObjectThreadRunsInItsEventLoop)
{
    QObject context;
    bool ran = false;
    bool ranBeforeReturn = true;
    EXPECT_TRUE(runUntilFinished([&](std::function<void()> finish) {
        ui_utils::postToObjectThread(&context, [&ran, finish] {
            ran = true;
            finish();
        });
        ranBeforeReturn = ran;
    }));
    EXPECT_FALSE(ranBeforeReturn);
}

TEST_F(MainThreadTest, PostToADestroyedContextNeverRuns)
{
    bool ran = false;
    auto context = std::make_unique<QObject>();
    ui_utils::postToObjectThread(context.get(), [&ran] { ran = true; });
    context.reset();
    // A later post on a live context marks the point where the first one would have run.
    QObject marker;
    EXPECT_TRUE(runUntilFinished([&marker](std::function<void()> finish) { ui_utils::postToObjectThread(&marker, finish); }));
    EXPECT_FALSE(ran);
}

TEST_F(MainThreadTest, IsMainThread)
{
    EXPECT_TRUE(ui_utils::isMainThread());
    bool onWorker = true;
    std::thread([&onWorker] { onWorker = ui_utils::isMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

// Collects what reaches the Qt message log while it lives.
class QtMessageCapture {
public:
    QtMessageCapture()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&QtMessageCapture::handle);
    }
    ~QtMessageCapture() { qInstallMessageHandler(m_previous); }

    std::vector<std::pair<QtMsgType, QString>> messages() const
    {
        std::lock_guard lock(s_mutex);
        return s_messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard lock(s_mutex);
        s_messages.emplace_back(type, message);
    }

    QtMessageHandler m_previous;
    static inline std::mutex s_mutex;
    static inline std::vector<std::pair<QtMsgType, QString>> s_messages;
};

TEST_F(MainThreadTest, EnsureMainThreadReportsOnlyOffTheMainThread)
{
    QtMessageCapture capture;
    ui_utils::ensureMainThread();
    EXPECT_TRUE(capture.messages().empty());

    bool returned = false;
    std::thread([&returned] {
        ui_utils::ensureMainThread();
        returned = true;
    }).join();
    EXPECT_TRUE(returned);
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, QtCriticalMsg);
    EXPECT_TRUE(messages[0].second.contains(QStringLiteral("QThread::currentThread() == (static_cast<QApplication *>")));
    EXPECT_TRUE(messages[0].second.contains(QStringLiteral("void ui_utils::ensureMainThread()")));
}

TEST(MainThreadWithoutApplicationTest, IsMainThreadIsUnreachable)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    DefaultLogCapture capture;
    EXPECT_FALSE(ui_utils::isMainThread());
    const auto critical = capture.texts(spdlog::level::critical);
    ASSERT_EQ(critical.size(), 1u);
    EXPECT_NE(critical[0].find("\"CALLS_UNREACHABLE was reached\" (false)"), std::string::npos) << critical[0];
}

TEST(MainThreadWithoutApplicationTest, InvokeNeedsTheApplication)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    bool ran = false;
    EXPECT_FALSE(ui_utils::invokeOnMainThread([&ran] { ran = true; }, Qt::AutoConnection));
    EXPECT_FALSE(ran);
}

TEST(SingleThreadPoolTest, OnePoolOfOneWorker)
{
    auto& pool = ui_utils::singleThreadPool();
    pool.setMaxThreadCount(4);
    auto& again = ui_utils::singleThreadPool();
    EXPECT_EQ(&pool, &again);
    EXPECT_EQ(again.maxThreadCount(), 1);
    EXPECT_EQ(again.expiryTimeout(), -1);

    std::mutex mutex;
    std::set<QThread*> threads;
    for (int i = 0; i < 4; ++i) {
        again.start([&] {
            std::lock_guard lock(mutex);
            threads.insert(QThread::currentThread());
        });
    }
    ASSERT_TRUE(again.waitForDone(10000));
    EXPECT_EQ(threads.size(), 1u);
}

} // namespace
