#include "foundation/ocsp.h"

#include "test_support/default_log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using std_utils::OCSPStatusCache;
using Status = OCSPStatusCache::Status;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

OCSPStatusCache::CertId key(std::uint8_t serial)
{
    OCSPStatusCache::CertId id;
    id.issuerNameHash.fill(0x11);
    id.issuerKeyHash.fill(0x22);
    id.serialNumber = {0, 0, 0, 1, serial};
    return id;
}

class OcspStatusCacheTest : public testing::Test {
protected:
    std::chrono::system_clock::time_point m_now = std::chrono::system_clock::now();
    OCSPStatusCache m_cache{[this] { return m_now; }};
    DefaultLogCapture m_log;
};

TEST_F(OcspStatusCacheTest, GivesStoredStatusWhileFresh)
{
    m_cache.put(key(1), {Status::GOOD, m_now - 1min, m_now + 1h});
    m_cache.put(key(2), {Status::REVOKED, m_now - 1min, m_now + 1h});

    EXPECT_EQ(m_cache.get(key(1)), Status::GOOD);
    EXPECT_EQ(m_cache.get(key(2)), Status::REVOKED);
    EXPECT_EQ(m_cache.get(key(3)), std::nullopt);
}

TEST_F(OcspStatusCacheTest, LookupDropsEntriesElevenSecondsOutOfDate)
{
    struct Case {
        const char* name;
        std::chrono::nanoseconds thisUpdate;
        std::chrono::nanoseconds nextUpdate;
        // When the lookup happens; the entry is stored at offset 0, while it is fresh.
        std::chrono::nanoseconds lookup;
        bool kept;
        const char* line;
    };
    const Case cases[] = {
        {"produced 10.9 s ahead", 0s, 1h, -10900ms, true, nullptr},
        {"produced 11 s ahead", 0s, 1h, -11s, false, "SSL: Remove cache entry from the future"},
        {"expired 10.9 s ago", -1h, 0s, 10900ms, true, nullptr},
        {"expired 11 s ago", -1h, 0s, 11s, false, "SSL: Remove expired cache entry"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto clock = m_now;
        OCSPStatusCache cache([&clock] { return clock; });
        cache.put(key(1), {Status::GOOD, m_now + testCase.thisUpdate, m_now + testCase.nextUpdate});
        clock = m_now + testCase.lookup;
        DefaultLogCapture log;

        const auto first = cache.get(key(1));
        const auto second = cache.get(key(1));

        EXPECT_EQ(first.has_value(), testCase.kept);
        EXPECT_EQ(second.has_value(), testCase.kept);
        if (testCase.line != nullptr) {
            EXPECT_THAT(log.texts(spdlog::level::trace), ElementsAre(testCase.line));
        } else {
            EXPECT_THAT(log.entries(), IsEmpty());
        }
    }
}

TEST_F(OcspStatusCacheTest, StoreIgnoresEntriesMoreThanTenSecondsOutOfDate)
{
    struct Case {
        const char* name;
        std::chrono::nanoseconds thisUpdate;
        std::chrono::nanoseconds nextUpdate;
        bool stored;
    };
    const Case cases[] = {
        {"valid until ten seconds ago", -1h, -10s, true},
        {"valid until just over ten seconds ago", -1h, -10s - 1ns, false},
        {"produced ten seconds ahead", 10s, 1h, true},
        {"produced just over ten seconds ahead", 10s + 1ns, 1h, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        OCSPStatusCache cache([this] { return m_now; });

        cache.put(key(1), {Status::GOOD, m_now + testCase.thisUpdate, m_now + testCase.nextUpdate});

        EXPECT_EQ(cache.get(key(1)).has_value(), testCase.stored);
    }
}

TEST_F(OcspStatusCacheTest, StoredEntryIsReplacedOnlyByALaterAnswer)
{
    struct Case {
        const char* name;
        std::chrono::seconds thisUpdate;
        Status expected;
    };
    const Case cases[] = {
        {"earlier answer", -2min, Status::GOOD},
        {"same production time", -1min, Status::GOOD},
        {"later answer", -30s, Status::REVOKED},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        OCSPStatusCache cache([this] { return m_now; });
        cache.put(key(1), {Status::GOOD, m_now - 1min, m_now + 1h});

        cache.put(key(1), {Status::REVOKED, m_now + testCase.thisUpdate, m_now + 1h});

        EXPECT_EQ(cache.get(key(1)), testCase.expected);
    }
}

TEST_F(OcspStatusCacheTest, KeysDifferInEveryMember)
{
    auto otherName = key(1);
    otherName.issuerNameHash[19] = 0;
    auto otherKey = key(1);
    otherKey.issuerKeyHash[0] = 0;
    m_cache.put(key(1), {Status::REVOKED, m_now, m_now + 1h});

    EXPECT_EQ(m_cache.get(key(1)), Status::REVOKED);
    EXPECT_EQ(m_cache.get(key(2)), std::nullopt);
    EXPECT_EQ(m_cache.get(otherName), std::nullopt);
    EXPECT_EQ(m_cache.get(otherKey), std::nullopt);
    EXPECT_EQ(OCSPStatusCache::CertIdHash()(key(1)), OCSPStatusCache::CertIdHash()(key(1)));
}

TEST_F(OcspStatusCacheTest, EmptyTimeProviderReadsTheSystemClock)
{
    OCSPStatusCache cache(nullptr);
    const auto now = std::chrono::system_clock::now();

    cache.put(key(1), {Status::GOOD, now, now + 1h});
    cache.put(key(2), {Status::GOOD, now - 2h, now - 1h});

    EXPECT_EQ(cache.get(key(1)), Status::GOOD);
    EXPECT_EQ(cache.get(key(2)), std::nullopt);
}

TEST_F(OcspStatusCacheTest, ConcurrentStoresKeepTheLatestAnswer)
{
    constexpr int kThreads = 8;
    constexpr int kAnswers = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kAnswers; ++i) {
                const auto produced = m_now - 1h + std::chrono::seconds(i * kThreads + t);
                const Status status = (i == kAnswers - 1 && t == kThreads - 1) ? Status::REVOKED : Status::GOOD;
                m_cache.put(key(1), {status, produced, m_now + 1h});
                (void)m_cache.get(key(1));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(m_cache.get(key(1)), Status::REVOKED);
}

TEST(OcspStatusTextTest, NamesEveryStatus)
{
    EXPECT_EQ(std_utils::toString(Status::GOOD), "GOOD");
    EXPECT_EQ(std_utils::toString(Status::REVOKED), "REVOKED");
    EXPECT_EQ(std_utils::toString(static_cast<Status>(7)), "UNKNOWN OCSPStatusCache::Status");
}

} // namespace
