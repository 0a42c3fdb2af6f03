#include "qt_app_test.h"

#include <QSignalSpy>
#include <QTranslator>

#include <memory>

#include "sdk/models/call_end_texts.h"
#include "sdk/models/call_model.h"
#include "sdk_fakes.h"

namespace {

using calls::signaling::HangupReason;
namespace Texts = SDK::CallEndTexts;

struct TextCase {
    HangupReason reason;
    bool waitingHall;
    bool chatCall;
    const char* caption;
    const char* text;
};

const char* const kMayReturn = "You will be able to return to the call if the administrator hasn't removed you permanently";

const TextCase textCases[] = {
    {HangupReason::HUNGUP, false, false, "", ""},
    {HangupReason::CANCELED, true, true, "", ""},
    {static_cast<HangupReason>(40), false, false, "", ""},
    {HangupReason::REJECTED, false, false, "Call has been rejected", "Try to send a message or call later"},
    {HangupReason::BUSY, false, true, "Call has been rejected", "Try to send a message or call later"},
    {HangupReason::MISSED, false, false, "Call timed out", "Try to send a message or call later"},
    {HangupReason::REMOVED, true, false, "Entry forbidden", "Administrator didn't let you in"},
    {HangupReason::REMOVED, false, false, "You were removed from call", kMayReturn},
    {HangupReason::BANNED, true, false, "You were removed from call", kMayReturn},
    {HangupReason::TIMEOUT, false, true, "Connection problems", "Check your internet connection and_try joining the_call again"},
    {HangupReason::TIMEOUT, false, false, "Call dropped", "Check your internet connection and_try calling back"},
    {HangupReason::FAILED, false, true, "Call dropped", "Check your internet connection and_try joining the_call again"},
    {HangupReason::ANOTHER_DEVICE, false, false, "Call dropped", "You have entered the call from another device"},
    {HangupReason::KILLED, false, false, "Call is over", "Administrator has finished the call for everyone"},
};

using CallEndTextsTest = QtAppTest;

TEST_F(CallEndTextsTest, EachReasonGetsItsCaptionAndText)
{
    for (const TextCase& c : textCases) {
        const int reason = static_cast<int>(c.reason);
        EXPECT_EQ(Texts::errorCaption(c.reason, c.waitingHall, c.chatCall), QString::fromUtf8(c.caption)) << reason;
        EXPECT_EQ(Texts::errorText(c.reason, c.waitingHall, c.chatCall), QString::fromUtf8(c.text)) << reason;
    }
}

class EveryTextTranslated final : public QTranslator {
public:
    QString translate(const char*, const char* source, const char*, int) const override
    {
        return QStringLiteral("[%1]").arg(QString::fromUtf8(source));
    }
    bool isEmpty() const override { return false; }
};

TEST_F(CallEndTextsTest, ATextIsOneStringForTheProcessWhateverTheLanguageDoesLater)
{
    // The service finds an ending by these strings: getter and mapping hand out the same object.
    EXPECT_EQ(&Texts::errorCaption(HangupReason::REJECTED, false, false), &Texts::callRejected());
    EXPECT_EQ(&Texts::errorCaption(HangupReason::FAILED, false, true), &Texts::connectionLost(false));
    EXPECT_EQ(&Texts::errorText(HangupReason::KILLED, false, false), &Texts::finishedForAll());
    const QString before = Texts::callIsOver();
    EveryTextTranslated translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(Texts::callIsOver(), before);
    QCoreApplication::removeTranslator(&translator);
}

class CallModelEndTest : public QtAppTest {
protected:
    CallModelEndTest()
    {
        m_adaptor = std::make_shared<sdk_testing::FakeCallsAdaptor>();
        m_adaptor->callId = QStringLiteral("c1");
        m_model.attachCallsAdaptor(m_adaptor);
    }

    void end(HangupReason reason) { Q_EMIT m_adaptor->gotCallEnded(calls::events::EndOfCall{reason, std::nullopt, true}); }

    std::shared_ptr<sdk_testing::FakeCallsAdaptor> m_adaptor;
    Models::CallModel m_model{account::AccountKey(QStringLiteral("a1")), nullptr};
    QSignalSpy m_ended{&m_model, &Models::CallModel::gotCallEnded};
};

TEST_F(CallModelEndTest, TheEndCarriesTheTextsOfItsReasonOnce)
{
    m_model.getConversationModelRef().setChatCall(true);
    end(HangupReason::ANOTHER_DEVICE);
    end(HangupReason::KILLED);
    ASSERT_EQ(m_ended.count(), 1) << "the end is taken once";
    const QList<QVariant> args = m_ended.at(0);
    EXPECT_EQ(args.at(0).toString(), QStringLiteral("c1"));
    EXPECT_EQ(args.at(1).toString(), QStringLiteral("You have entered the call from another device"));
    EXPECT_EQ(args.at(2).toString(), QStringLiteral("Call dropped"));
    EXPECT_FALSE(args.at(3).toBool());
    EXPECT_EQ(args.at(4).value<calls::events::EndOfCall>().reason, HangupReason::ANOTHER_DEVICE);
    EXPECT_TRUE(m_model.isEnded());
}

TEST_F(CallModelEndTest, TheWaitingHallDecidesWhatARemovalSays)
{
    m_model.setIsWaitingHall(true);
    end(HangupReason::REMOVED);
    ASSERT_EQ(m_ended.count(), 1);
    EXPECT_EQ(m_ended.at(0).at(1).toString(), QStringLiteral("Administrator didn't let you in"));
    EXPECT_EQ(m_ended.at(0).at(2).toString(), QStringLiteral("Entry forbidden"));
}

TEST_F(CallModelEndTest, OwnHangupsAndTheEndMessageKindOverrideTheReasonTexts)
{
    struct Case {
        const char* name;
        bool selfHangup;
        int endMessageKind;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {"own hang-up", true, 1, "", ""},
        {"anonymous join failed", false, 0, "Couldn't join anonymously", "Please try again"},
        {"anonymous join failed after an own hang-up", true, 0, "Couldn't join anonymously", "Please try again"},
        {"silent end", false, 2, "", ""},
    };
    for (const Case& c : cases) {
        auto adaptor = std::make_shared<sdk_testing::FakeCallsAdaptor>();
        Models::CallModel model(account::AccountKey(QStringLiteral("a1")), nullptr);
        model.attachCallsAdaptor(adaptor);
        QSignalSpy ended(&model, &Models::CallModel::gotCallEnded);
        model.setSelfHangup(c.selfHangup);
        model.hangup(HangupReason::HUNGUP, c.endMessageKind);
        Q_EMIT adaptor->gotCallEnded(calls::events::EndOfCall{HangupReason::REJECTED, std::nullopt, true});
        ASSERT_EQ(ended.count(), 1) << c.name;
        EXPECT_EQ(ended.at(0).at(1).toString(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(ended.at(0).at(2).toString(), QString::fromUtf8(c.caption)) << c.name;
    }
}

TEST_F(CallModelEndTest, AJoinedCallReportsItsTimeAndAdmissionCountsFromZero)
{
    QSignalSpy ticks(&m_model, &Models::CallModel::gotCallTimeElapsed);
    m_model.setIsWaitingHall(true);
    m_model.onConnected();
    ASSERT_TRUE(ticks.wait(10000));
    EXPECT_EQ(ticks.at(0).at(0).toString(), QStringLiteral("c1"));
    EXPECT_GE(ticks.at(0).at(1).value<std::chrono::seconds>(), std::chrono::seconds(1));
    EXPECT_EQ(m_model.getCallTimeElapsed(), ticks.at(0).at(1).value<std::chrono::seconds>());

    m_model.setIsWaitingHall(false);
    EXPECT_EQ(m_model.getCallTimeElapsed(), std::chrono::seconds(0));
    m_model.setHangupSent(true);
}

} // namespace
