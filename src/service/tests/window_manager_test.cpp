// The call and mini windows: which one is on screen, in which state, and where.
#include <QScreen>

#include "call_windows_fixture.h"
#include "message_capture.h"

namespace {

using namespace std::chrono_literals;

class WindowManagerTest : public CallWindowsTest {
protected:
    QWindow* callWindow() const { return m_windows->getCallWindowPtr(); }
    QWindow* miniWindow() const { return m_windows->getMiniWindowPtr(); }

    // The call window had focus and lost it to another window at m_now.
    void focusAndLeave(QWindow& other)
    {
        m_windows->showCallWindow(false);
        ASSERT_TRUE(waitFor([&] { return callWindow()->isActive(); }));
        other.show();
        other.requestActivate();
        ASSERT_TRUE(waitFor([&] { return !callWindow()->isActive(); }));
    }
};

TEST_F(WindowManagerTest, BeforeAnyShowNothingComesUp)
{
    EXPECT_TRUE(m_windows->areWindowsHidden());
    EXPECT_EQ(m_windows->getPlaceholderWindowPtr()->size(), QSize(2, 2));
    EXPECT_FALSE(m_windows->getPlaceholderWindowPtr()->isVisible());
    m_windows->switchToCallWindowIfPossible();
    startCall("r1", "c1");
    Q_EMIT m_sdk->gotScreenshareAboutToStart(QStringLiteral("c1"));
    EXPECT_FALSE(callWindow()->isVisible());
    EXPECT_FALSE(miniWindow()->isVisible());
    EXPECT_EQ(callWindow()->size(), Zired::Gui::WindowProvider::DefaultCallWindowSize);
    EXPECT_EQ(callWindow()->minimumSize(), QSize(800, 600));
}

TEST_F(WindowManagerTest, FormalShowBringsTheCallWindowAndHidesTheMiniWindow)
{
    m_windows->showMiniWindow();
    ASSERT_TRUE(miniWindow()->isVisible());
    m_windows->showCallWindow(false);
    EXPECT_TRUE(callWindow()->isVisible());
    EXPECT_FALSE(miniWindow()->isVisible());
    EXPECT_FALSE(m_windows->areWindowsHidden());
    EXPECT_TRUE(waitFor([&] { return callWindow()->isActive(); }));
}

TEST_F(WindowManagerTest, CasualShowIsSkippedWhileTheUserIsBusyElsewhere)
{
    MessageCapture messages;
    // Never lost focus since tracking began: not skipped by the tracker.
    m_windows->showCallWindow(true);
    EXPECT_TRUE(callWindow()->isVisible());

    QWindow other;
    other.resize(50, 50);
    focusAndLeave(other);
    callWindow()->hide();

    m_now += 300ms;
    m_windows->showCallWindow(true);
    EXPECT_FALSE(callWindow()->isVisible());
    EXPECT_TRUE(messages.has(QtInfoMsg, QStringLiteral("skip the casual request by activity tracker criterion")));

    m_now += 300ms;
    m_windows->showCallWindow(true);
    EXPECT_TRUE(callWindow()->isVisible());

    // A clock that went back counts as having left just now.
    callWindow()->hide();
    other.requestActivate();
    m_now -= 1h;
    m_windows->showCallWindow(true);
    EXPECT_FALSE(callWindow()->isVisible());
    EXPECT_TRUE(messages.has(QtWarningMsg, QStringLiteral("WindowActivityTracker: Clock skew detected")));

    m_windows->showMiniWindow();
    m_now += 2h;
    m_windows->showCallWindow(true);
    EXPECT_FALSE(callWindow()->isVisible());
    EXPECT_TRUE(messages.has(QtInfoMsg, QStringLiteral("skip the casual request, cause mini-window is in use")));
}

TEST_F(WindowManagerTest, MinimisingTheCallWindowBringsTheMiniWindow)
{
    m_windows->showCallWindow(false);
    m_windows->minimizeCallWindow();
    EXPECT_TRUE(waitFor([&] { return miniWindow()->isVisible(); }));
    callWindow()->showNormal();
    EXPECT_TRUE(waitFor([&] { return !miniWindow()->isVisible(); }));

    m_windows->fullscreenizeCallWindow();
    EXPECT_TRUE(callWindow()->windowStates().testFlag(Qt::WindowFullScreen));
    callWindow()->showMinimized();
    ASSERT_TRUE(waitFor([&] { return miniWindow()->isVisible(); }));
    // Shown again, a minimised window comes back in its normal state.
    Zired::Gui::WindowManager::showWindow(callWindow());
    EXPECT_FALSE(callWindow()->windowStates().testFlag(Qt::WindowMinimized));
}

TEST_F(WindowManagerTest, FirstShowOfACallCentresTheCallWindowAndPutsTheMiniWindowTopRight)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    callWindow()->resize(400, 300);
    m_windows->resetWindowState();
    m_windows->showCallWindow(false);
    EXPECT_EQ(callWindow()->position(), QPoint(screen.center().x() - 200, screen.center().y() - 150));
    EXPECT_EQ(miniWindow()->position(), QPoint(screen.right() - 310 - 8, screen.top() + 32));

    callWindow()->setPosition(10, 10);
    m_windows->showCallWindow(false);
    EXPECT_EQ(callWindow()->position(), QPoint(10, 10)) << "the user's place stays for the rest of the call";

    // Wider than the screen: never a negative place (asked of a window not on screen yet, which
    // keeps the place it is given).
    m_windows->hideAllWindows();
    callWindow()->resize(screen.width() + 400, 300);
    m_windows->resetWindowState();
    m_windows->resetWindowStateIfNeeded();
    EXPECT_EQ(callWindow()->position().x(), 0);
}

TEST_F(WindowManagerTest, HidingAllWindowsMakesThemAnewAtTheirSizes)
{
    m_windows->showCallWindow(false);
    callWindow()->resize(900, 700);
    QWindow* before = callWindow();

    m_windows->hideAllWindows();

    EXPECT_NE(callWindow(), before);
    EXPECT_FALSE(callWindow()->isVisible());
    EXPECT_EQ(callWindow()->size(), QSize(900, 700));
    EXPECT_EQ(miniWindow()->size(), Zired::Gui::WindowProvider::DefaultMiniWindowSize);
    EXPECT_TRUE(m_windows->areWindowsHidden());
    m_windows->switchToCallWindowIfPossible();
    EXPECT_FALSE(callWindow()->isVisible());

    // The new call window is connected like the first one.
    std::vector<QWindow*> closed;
    QObject::connect(m_windows.get(), &Zired::Gui::WindowManager::gotCallWindowClosed,
                     [&closed](QWindow* window) { closed.push_back(window); });
    m_windows->showCallWindow(false);
    callWindow()->close();
    EXPECT_EQ(closed, std::vector<QWindow*>{callWindow()});
    EXPECT_FALSE(callWindow()->isVisible());
}

TEST_F(WindowManagerTest, ScreenSharingSwapsTheWindowsOfAKnownCall)
{
    startCall("r1", "c1");
    m_windows->showCallWindow(false);

    Q_EMIT m_sdk->gotScreenshareAboutToStart(QStringLiteral("c1"));
    EXPECT_TRUE(callWindow()->windowStates().testFlag(Qt::WindowMinimized));
    EXPECT_TRUE(miniWindow()->isVisible());

    Q_EMIT m_sdk->gotScreenShareStopped(QStringLiteral("c9"));
    Q_EMIT m_sdk->gotScreenShareStopped(QStringLiteral("c1"));
    EXPECT_TRUE(callWindow()->windowStates().testFlag(Qt::WindowMinimized)) << "looked at on a later turn";
    EXPECT_TRUE(waitFor([&] { return !callWindow()->windowStates().testFlag(Qt::WindowMinimized); }));
    EXPECT_FALSE(miniWindow()->isVisible());
}

TEST_F(WindowManagerTest, MissingCallWindowIsReportedAndIgnored)
{
    Zired::Gui::WindowManager bare(nullptr, nullptr);
    MessageCapture messages;
    bare.setCallWindowNormal();
    bare.minimizeCallWindow();
    bare.setCallWindowFullScreen();
    bare.fullscreenizeCallWindow();
    bare.showCallWindow(false);
    bare.hideAllWindows();
    Zired::Gui::WindowManager::showWindow(nullptr);
    for (const char* line : {"WindowManager::setCallWindowNormal(): call window is unavailable, ignore",
                             "WindowManager::minimizeCallWindow(): call window is unavailable, ignore",
                             "WindowManager::setCallWindowFullScreen(): call window is unavailable, ignore",
                             "WindowManager::fullscreenizeCallWindow(): call window is unavailable, ignore",
                             "WindowManager::showWindow(): null window, ignore"}) {
        EXPECT_TRUE(messages.hasCritical(QString::fromLatin1(line))) << line;
    }
    EXPECT_TRUE(bare.areWindowsHidden());
}

TEST_F(WindowManagerTest, MiniWindowIsFramelessOnTopAndMovedByALeftDrag)
{
    auto* mini = qobject_cast<Zired::Gui::MiniWindow*>(miniWindow());
    ASSERT_NE(mini, nullptr);
    EXPECT_TRUE(mini->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(mini->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(mini->flags().testFlag(Qt::WindowContextHelpButtonHint));
    m_windows->showMiniWindow();

    QTest::mousePress(mini, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(mini->isDragging());
    QTest::mouseRelease(mini, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mousePress(mini, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(mini->isDragging());
    QTest::mouseRelease(mini, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(mini->isDragging());

    bool closed = false;
    QObject::connect(mini, &Zired::Gui::MiniWindow::gotWindowClosed, [&closed] { closed = true; });
    mini->close();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(mini->isVisible()) << "the mini window really closes";
}

} // namespace
