#include "foundation/url.h"

#include "foundation/exception_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>

namespace {

using std_utils::URL;

struct Members {
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;
    std::string query;
};

Members members(const URL& url) { return {url.scheme(), url.host(), url.port(), url.path(), url.query()}; }

void expectMembers(const URL& url, const Members& expected)
{
    EXPECT_EQ(url.scheme(), expected.scheme);
    EXPECT_EQ(url.host(), expected.host);
    EXPECT_EQ(url.port(), expected.port);
    EXPECT_EQ(url.path(), expected.path);
    EXPECT_EQ(url.query(), expected.query);
}

TEST(UrlTest, ParsesTheParts)
{
    struct Case {
        const char* text;
        Members expected;
    };
    const Case cases[] = {
        {"wss://h:443/p/q?x=1#frag", {"wss", "h", "443", "/p/q", "x=1"}},
        {"http://[::1]:8080/", {"http", "[::1]", "8080", "/", ""}},
        {"https://example.test", {"https", "example.test", "", "", ""}},
        {"http://10.0.0.1:80/a?b=%20c", {"http", "10.0.0.1", "80", "/a", "b=%20c"}},
        {"http://[v7.abc]/x", {"http", "v7.abc", "", "/x", ""}},
        {"http://user:secret@host.test/x", {"http", "host.test", "", "/x", ""}},
        {"a/b?c=d", {"", "", "", "/a/b", "c=d"}},
        {"", {"", "", "", "", ""}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        const URL url(testCase.text);
        EXPECT_EQ(url.text(), testCase.text);
        expectMembers(url, testCase.expected);
    }
}

TEST(UrlTest, MalformedTextThrowsWithCodeOffsetAndCallStack)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"http://ho st/", "URIParser error 1 while parsing URL 'http://ho st/' at offset 9"},
        {"http://[::1/", "URIParser error 1 while parsing URL 'http://[::1/' at offset "},
        {"http://h:80a/", "URIParser error 1 while parsing URL 'http://h:80a/' at offset "},
        {"ht tp://h/", "URIParser error 1 while parsing URL 'ht tp://h/' at offset 2"},
        {"http://h/%zz", "URIParser error 1 while parsing URL 'http://h/%zz' at offset "},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        try {
            URL url(testCase.text);
            ADD_FAILURE() << "parsed as host " << url.host();
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), testing::StartsWith(testCase.message));
            EXPECT_NE(boost::get_error_info<std_utils::Traced>(error), nullptr);
        }
    }
}

TEST(UrlTest, DefaultPortOfTheScheme)
{
    struct Case {
        const char* text;
        const char* port;
    };
    const Case cases[] = {
        {"http://h:8080/", "80"}, {"ws://h", "80"}, {"https://h", "443"}, {"wss://h", "443"}, {"HTTPS://h", ""},
        {"ftp://h", ""},          {"", ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(URL(testCase.text).getDefaultPort(), testCase.port);
    }
}

TEST(UrlTest, MergeReplacesAndSortsWithoutDuplicates)
{
    URL url("https://h/p?c=3&a=0");

    url.addQueryParams({{"b", "2"}, {"a", "1"}}, false);

    EXPECT_EQ(url.query(), "a=1&b=2&c=3");
    EXPECT_EQ(url.text(), "https://h/p?a=1&b=2&c=3");
    expectMembers(url, {"https", "h", "", "/p", "a=1&b=2&c=3"});
}

TEST(UrlTest, MergeAppendsWithDuplicates)
{
    URL url("https://h/p?c=3&a=0");

    url.addQueryParams({{"b", "2"}, {"a", "1"}}, true);

    EXPECT_EQ(url.query(), "c=3&a=0&b=2&a=1");
    EXPECT_EQ(url.text(), "https://h/p?c=3&a=0&b=2&a=1");
}

TEST(UrlTest, MergeIntoUrlWithoutQueryAppendsOne)
{
    URL url("wss://h:443/socket");

    url.addQueryParams({{"token", "a b&c"}, {"line", "x\ny"}}, true);

    EXPECT_EQ(url.query(), "token=a+b%26c&line=x%0D%0Ay");
    EXPECT_EQ(url.text(), "wss://h:443/socket?token=a+b%26c&line=x%0D%0Ay");
    EXPECT_EQ(url.getQueryParam("token"), "a b&c");
}

TEST(UrlTest, MergeKeepsAFragmentBehindTheQuery)
{
    URL withQuery("http://h/p?a=1#a=1");
    URL withoutQuery("http://h/p#top");

    withQuery.addQueryParams({{"b", "2"}}, true);
    withoutQuery.addQueryParams({{"b", "2"}}, true);

    EXPECT_EQ(withQuery.text(), "http://h/p?a=1&b=2#a=1");
    EXPECT_EQ(withoutQuery.text(), "http://h/p?b=2#top");
    EXPECT_EQ(withoutQuery.query(), "b=2");
}

TEST(UrlTest, EmptyParametersChangeNothing)
{
    URL url("http://h/p?z=1&a=2");

    url.addQueryParams({}, false);

    EXPECT_EQ(url.text(), "http://h/p?z=1&a=2");
    EXPECT_EQ(url.query(), "z=1&a=2");
}

TEST(UrlTest, KeyWithoutValueStaysBareThroughAMerge)
{
    URL url("http://h/?flag&a=1");

    url.addQueryParams({{"b", ""}}, false);

    EXPECT_EQ(url.query(), "a=1&b=&flag");
    EXPECT_EQ(url.getQueryParam("flag"), "");
    EXPECT_EQ(url.getQueryParam("b"), "");
}

TEST(UrlTest, QueryParameterLookup)
{
    const URL url("https://h/join?peerId=42&x=1&peerId=43&name=J%C3%BCrgen+M");

    EXPECT_EQ(url.getQueryParam("peerId"), "42");
    EXPECT_EQ(url.getQueryParam("name"), "J\xC3\xBCrgen M");
    EXPECT_EQ(url.getQueryParam("missing"), std::nullopt);
    EXPECT_EQ(url.getQueryParam(nullptr), std::nullopt);
    EXPECT_EQ(URL("https://h/").getQueryParam("peerId"), std::nullopt);
}

TEST(UrlTest, BuildsFormBodies)
{
    EXPECT_EQ(URL::buildQuery({{"k", "a b"}}), "k=a+b");
    EXPECT_EQ(URL::buildQuery({{"b", "2"}, {"a", "1"}, {"b", "3"}}), "b=2&a=1&b=3");
    EXPECT_EQ(URL::buildQuery({{"e", ""}, {"ü", "/?#"}}), "e=&%C3%BC=%2F%3F%23");
    EXPECT_EQ(URL::buildQuery({}), "");
}

TEST(UrlTest, CopiesParseAnewAndMovesTakeOver)
{
    URL original("https://h:8443/p?c=3");
    original.addQueryParams({{"a", "1"}}, false);

    URL copy(original);
    URL assigned("http://other/");
    assigned = original;
    URL moved(std::move(copy));
    URL moveAssigned("http://other/");
    moveAssigned = std::move(assigned);

    for (const URL* url : {&moved, &moveAssigned}) {
        EXPECT_EQ(url->text(), original.text());
        expectMembers(*url, members(original));
    }
    EXPECT_EQ(copy.text(), "");
    expectMembers(copy, {});
    EXPECT_EQ(URL(URL()).text(), "");
}

TEST(UrlTest, ShortUrlsSurviveMovesAndMerges)
{
    // Short texts live inside the string object itself; the parsed record must not point there.
    std::vector<URL> urls;
    for (int i = 0; i < 64; ++i) {
        urls.emplace_back("ws://h" + std::to_string(i) + "/?a=1");
    }
    for (auto& url : urls) {
        url.addQueryParams({{"b", "2"}}, false);
    }
    URL last = std::move(urls.back());
    urls.pop_back();
    urls.emplace_back(last);

    EXPECT_EQ(urls.back().text(), "ws://h63/?a=1&b=2");
    EXPECT_EQ(urls.front().host(), "h0");
    EXPECT_EQ(urls.front().query(), "a=1&b=2");
}

TEST(UrlTest, CopyAssignmentReplacesEveryMember)
{
    URL target("http://kept:81/old?y=2");
    const URL source("https://copied/?x=1");

    target = source;
    target = target;

    EXPECT_EQ(target.text(), "https://copied/?x=1");
    expectMembers(target, {"https", "copied", "", "/", "x=1"});
}

} // namespace
