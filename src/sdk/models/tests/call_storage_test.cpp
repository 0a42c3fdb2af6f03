#include "qt_app_test.h"

#include <QWeakPointer>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <stdexcept>

#include "sdk/models/call_storage.h"
#include "sdk/models/models_registry.h"

namespace {

using Models::CallModel;
using Models::CallStorage;
using SDK::CallConnectionTicket;

QSharedPointer<CallModel> makeModel()
{
    return QSharedPointer<CallModel>::create(account::AccountKey(QStringLiteral("a1")), nullptr);
}

// Captures what the assertion routine reports through the default logger.
class ReportCapture {
public:
    ReportCapture()
        : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64))
        , m_previous(spdlog::default_logger())
    {
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", m_sink));
    }
    ~ReportCapture() { spdlog::set_default_logger(m_previous); }
    std::string all() const
    {
        std::string text;
        for (const std::string& line : m_sink->last_formatted()) {
            text += line;
        }
        return text;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
    std::shared_ptr<spdlog::logger> m_previous;
};

class CallStorageTest : public QtAppTest {
protected:
    CallStorage m_storage;
};

TEST_F(CallStorageTest, AModelIsFoundByItsCallIdAndByItsTicket)
{
    const CallConnectionTicket first = CallConnectionTicket::next();
    const CallConnectionTicket second = CallConnectionTicket::next();
    QSharedPointer<CallModel> a = makeModel();
    QSharedPointer<CallModel> b = makeModel();
    m_storage.addCallModel(QStringLiteral("Call-1"), a, first);
    m_storage.addCallModel(QString(), b, second);

    EXPECT_EQ(&m_storage.getCallModelRefByCallId(QStringLiteral("Call-1")), a.data());
    EXPECT_EQ(&m_storage.getCallModelRefByTicket(first), a.data());
    EXPECT_EQ(&std::as_const(m_storage).getCallModelRefByTicket(second), b.data()) << "an empty call id is a key too";
    EXPECT_EQ(&m_storage.getCallModelRefByCallId(QString()), b.data());
    EXPECT_FALSE(m_storage.hasCallModel(QStringLiteral("call-1"))) << "keys compare by their bytes";
    EXPECT_FALSE(m_storage.hasCallModel(QStringLiteral("Call-1 ")));
    EXPECT_FALSE(m_storage.hasCallModelByTicket(CallConnectionTicket())) << "an invalid ticket was never stored";
    EXPECT_EQ(m_storage.getTicketByCallId(QStringLiteral("Call-1")), first);

    m_storage.removeCallModel(QStringLiteral("Call-1"));
    EXPECT_FALSE(m_storage.hasCallModel(QStringLiteral("Call-1")));
    EXPECT_FALSE(m_storage.hasCallModelByTicket(first)) << "removal unlinks both keys";
    EXPECT_EQ(m_storage.getTicketByCallId(QStringLiteral("Call-1")), std::nullopt);
    ASSERT_NE(m_storage.getFirstCallId(), nullptr);
    EXPECT_EQ(*m_storage.getFirstCallId(), std::string());
    m_storage.removeCallModel(QStringLiteral("unknown"));
    EXPECT_TRUE(m_storage.hasAnyCallModel());
}

TEST_F(CallStorageTest, AnEntryWithAStoredTicketOrCallIdIsDroppedWithItsModel)
{
    struct Case {
        const char* name;
        bool sameTicket;
        bool sameCallId;
    };
    const Case cases[] = {
        {"stored ticket, new call id", true, false}, {"new ticket, stored call id", false, true}, {"both stored", true, true}};
    for (const Case& c : cases) {
        CallStorage storage;
        const CallConnectionTicket ticket = CallConnectionTicket::next();
        QSharedPointer<CallModel> stored = makeModel();
        storage.addCallModel(QStringLiteral("c1"), stored, ticket);

        QSharedPointer<CallModel> second = makeModel();
        QWeakPointer<CallModel> secondWeak = second;
        const CallConnectionTicket secondTicket = c.sameTicket ? ticket : CallConnectionTicket::next();
        storage.addCallModel(c.sameCallId ? QStringLiteral("c1") : QStringLiteral("c2"), std::move(second), secondTicket);

        EXPECT_TRUE(secondWeak.isNull()) << c.name << ": the dropped entry released its model";
        EXPECT_EQ(&storage.getCallModelRefByCallId(QStringLiteral("c1")), stored.data()) << c.name;
        EXPECT_EQ(&storage.getCallModelRefByTicket(ticket), stored.data()) << c.name;
        EXPECT_FALSE(storage.hasCallModel(QStringLiteral("c2"))) << c.name;
        EXPECT_EQ(storage.hasCallModelByTicket(secondTicket), c.sameTicket) << c.name;
    }
}

TEST_F(CallStorageTest, AMissingModelIsReportedAndThrownNeverHandedOut)
{
    ReportCapture capture;
    EXPECT_THROW(m_storage.getCallModelRefByCallId(QStringLiteral("c1")), std::logic_error);
    EXPECT_NE(capture.all().find("hasAnyCallModel()"), std::string::npos) << capture.all();

    m_storage.addCallModel(QStringLiteral("c1"), makeModel(), CallConnectionTicket::next());
    EXPECT_THROW(m_storage.getCallModelRefByTicket(CallConnectionTicket::next()), std::logic_error);
    EXPECT_THROW(std::as_const(m_storage).getCallModelRefByCallId(QStringLiteral("c2")), std::logic_error);
    EXPECT_NE(capture.all().find("CALLS_UNREACHABLE was reached"), std::string::npos) << capture.all();
}

TEST_F(CallStorageTest, DeinitShutsEveryModelDownOnceAndLeavesTheStorageUsable)
{
    QSharedPointer<CallModel> kept = makeModel();
    QSharedPointer<CallModel> onlyStored = makeModel();
    bool destroyed = false;
    QObject::connect(onlyStored.data(), &QObject::destroyed, [&] { destroyed = true; });
    m_storage.addCallModel(QStringLiteral("c1"), kept, CallConnectionTicket::next());
    m_storage.addCallModel(QStringLiteral("c2"), std::move(onlyStored), CallConnectionTicket::next());

    m_storage.deinit();

    EXPECT_TRUE(kept->isDeinitialized());
    EXPECT_TRUE(destroyed) << "a model only the storage held is destroyed";
    EXPECT_FALSE(m_storage.hasAnyCallModel());
    EXPECT_EQ(m_storage.getFirstCallId(), nullptr);

    const CallConnectionTicket again = CallConnectionTicket::next();
    m_storage.addCallModel(QStringLiteral("c1"), makeModel(), again);
    EXPECT_TRUE(m_storage.hasCallModelByTicket(again));
}

TEST_F(CallStorageTest, TheRegistryReportsAndThrowsForMembersThatInitHasNotMade)
{
    ReportCapture capture;
    Models::ModelsRegistry registry(std_utils::makeSingle<SDK::SDKConfig>(), nullptr, nullptr);
    EXPECT_THROW(registry.getCallStorageRef(), std::logic_error);
    EXPECT_THROW(registry.getSDKCallbacksRef(), std::logic_error);
    EXPECT_THROW(registry.getApiAdapterRef(), std::logic_error);
    const std::string reports = capture.all();
    EXPECT_NE(reports.find("m_callStorage"), std::string::npos) << reports;
    EXPECT_NE(reports.find("SDK Callbacks must be alive"), std::string::npos) << reports;
    EXPECT_NE(reports.find("m_apiAdapter"), std::string::npos) << reports;

    registry.init(SDK::SDKCallbacks{});
    CallStorage& first = registry.getCallStorageRef();
    first.addCallModel(QStringLiteral("c1"), makeModel(), CallConnectionTicket::next());
    registry.init(SDK::SDKCallbacks{});
    EXPECT_FALSE(registry.getCallStorageRef().hasAnyCallModel()) << "a second init starts with an empty storage";
}

} // namespace
