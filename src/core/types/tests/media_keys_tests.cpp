#include "core/types/media_keys.h"

#include "hash_agreement.h"
#include "log_capture.h"

#include <gtest/gtest.h>

using namespace calls;
using signaling::ExternalType;
using signaling::IdType;

namespace {

VideoStreamKeyInternal rawKey(ParticipantKeyInternal participant, VideoStreamType type, std::int64_t movie = 0)
{
    // Built field by field, as the parser does, without the constructor's check.
    VideoStreamKeyInternal key;
    key.participantKey = participant;
    key.streamType = type;
    key.movieKey.id = movie;
    return key;
}

TEST(VideoStreamKeyText, ParsesStreamKeyTexts)
{
    struct Case {
        std::string text;
        std::optional<VideoStreamKeyInternal> expected;
    };
    const ParticipantKeyInternal user5{5, IdType::USER};
    const std::vector<Case> cases{
        {"", std::nullopt},
        {"u5", rawKey(user5, VideoStreamType::CAMERA)},
        {"5", rawKey(user5, VideoStreamType::CAMERA)},
        {"u5:sSCREEN:", rawKey(user5, VideoStreamType::SCREEN)},
        {"u5:sSCREEN", rawKey(user5, VideoStreamType::SCREEN)},
        {"g7:sMOVIE:m1001", rawKey({7, IdType::GROUP}, VideoStreamType::MOVIE, 1001)},
        {"u5:sSTREAM:m-2", rawKey(user5, VideoStreamType::STREAM, -2)},
        {"u5:m12", rawKey(user5, VideoStreamType::UNKNOWN, 12)},
        {"u5:m", rawKey(user5, VideoStreamType::CAMERA)},
        {"u5:sCAMERA:m7", rawKey(user5, VideoStreamType::CAMERA, 7)},
        {"u5:sMOVIE", rawKey(user5, VideoStreamType::MOVIE)},
        {"u5:d-3:sSCREEN", rawKey({5, IdType::USER, -3}, VideoStreamType::SCREEN)},
        {"sSCREEN:d1:u5", rawKey({5, IdType::USER, 1}, VideoStreamType::SCREEN)},
        {"u5:sCAMERA:sSCREEN", rawKey(user5, VideoStreamType::SCREEN)},
        {":u5", std::nullopt},
        {"u5::sCAMERA", std::nullopt},
        {"u5:x1", std::nullopt},
        {"sCAMERA", std::nullopt},
        {"d1:m3", std::nullopt},
        {"u5:scamera", std::nullopt},
        {"u5:sUNKNOWN", std::nullopt},
        {"u5:s", std::nullopt},
        {"u5:m12x", std::nullopt},
        {"u5:m99999999999999999999", std::nullopt},
        {"u5:d200", std::nullopt},
        {":", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = parseVideoStreamKeyInternal(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected) << c.text;
        }
    }
}

TEST(VideoStreamKeyText, ParseReadsOnlyTheGivenLength)
{
    const std::string text = "u5:sSCREENtrailing";
    EXPECT_EQ(parseVideoStreamKeyInternal(std::string_view{text}.substr(0, 10)),
              rawKey({5, IdType::USER}, VideoStreamType::SCREEN));
}

TEST(VideoStreamKeyText, PrintsStreamKeyTexts)
{
    struct Case {
        VideoStreamKeyInternal key;
        std::string text;
    };
    const std::vector<Case> cases{
        {rawKey({42, IdType::USER}, VideoStreamType::CAMERA), "u42:sCAMERA"},
        {rawKey({42, IdType::USER, 1}, VideoStreamType::SCREEN), "u42:d1:sSCREEN"},
        {rawKey({7, IdType::GROUP}, VideoStreamType::MOVIE, 1001), "g7:sMOVIE:m1001"},
        {rawKey({7, IdType::GROUP}, VideoStreamType::STREAM, 3), "g7:sSTREAM:m3"},
        {rawKey({5, IdType::USER}, VideoStreamType::CAMERA, 7), "u5:sCAMERA"},
        {rawKey({5, IdType::UNKNOWN}, VideoStreamType::CAMERA), "?5:sCAMERA"},
        {rawKey({5, IdType::USER}, static_cast<VideoStreamType>(9)), "u5:s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toString(c.key), c.text);
    }
    for (const auto& text : {"u5:d-3:sSCREEN", "g7:sMOVIE:m1001", "u1:d127:sSTREAM:m-9"}) {
        const auto parsed = parseVideoStreamKeyInternal(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(toString(*parsed), text);
    }
}

TEST(VideoStreamKeyConstruction, ReportsMovieOnCameraAndKeepsTheKey)
{
    LogCapture log;
    const VideoStreamKeyInternal key{{5, IdType::USER}, VideoStreamType::CAMERA, MovieKeyInternal{9}};
    EXPECT_TRUE(log.contains("!(isCamera() || isScreencast()) || !this->movieKey"));
    EXPECT_EQ(key.movieKey.id, 9);

    LogCapture quiet;
    const VideoStreamKeyInternal movie{{5, IdType::USER}, VideoStreamType::MOVIE, MovieKeyInternal{9}};
    EXPECT_TRUE(movie.isMovieOrStream());
    EXPECT_EQ(quiet.text(), "");
}

TEST(VideoStreamKeyConstruction, CommonKeyFollowsTheParticipantKind)
{
    {
        LogCapture log;
        const VideoStreamKeyCommon key{ParticipantKeyCommon{ParticipantKeyInternal{5, IdType::USER}}, VideoStreamType::MOVIE,
                                       MovieKeyCommon{MovieKeyInternal{3}}};
        ASSERT_TRUE(key.isInternal());
        EXPECT_EQ(std::get<VideoStreamKeyInternal>(key).movieKey.id, 3);
        EXPECT_EQ(log.text(), "");
    }
    {
        LogCapture log;
        const VideoStreamKeyCommon key{ParticipantKeyCommon{ParticipantKeyExternal{"e", ExternalType::ANONYM}},
                                       VideoStreamType::MOVIE, MovieKeyCommon{MovieKeyInternal{3}}};
        ASSERT_TRUE(key.isExternal());
        EXPECT_EQ(std::get<VideoStreamKeyExternal>(key).movieKey.id, "");
        EXPECT_TRUE(log.contains("!movieKey || movieKey.isExternal()"));
    }
    {
        LogCapture log;
        const VideoStreamKeyCommon key{ParticipantKeyCommon{ParticipantKeyRurud{ParticipantIdRurud{1}}}, VideoStreamType::CAMERA,
                                       MovieKeyCommon{MovieKeyInternal{}}};
        ASSERT_TRUE(key.isRurud());
        EXPECT_EQ(std::get<VideoStreamKeyRurud>(key).movieKey, MovieKeyRurud{});
        // An unset movie key of another kind is simply replaced.
        EXPECT_EQ(log.text(), "");
    }
    const VideoStreamKeyCommon empty{ParticipantKeyCommon{}, VideoStreamType::CAMERA, MovieKeyCommon{}};
    EXPECT_TRUE(empty.isEmpty());
}

TEST(AudioStreamKeyConstruction, ReportsMissingParticipant)
{
    const std::string expression = "this->participantKey && \"participantKey must never be null, even in case of audio mix\"";
    {
        LogCapture log;
        const AudioStreamKeyInternal key{ParticipantKeyInternal{}, AudioStreamType::MIX, 0};
        EXPECT_TRUE(log.contains(expression));
        EXPECT_EQ(key.streamType, AudioStreamType::MIX);
    }
    {
        LogCapture log;
        const AudioStreamKeyCommon key{ParticipantKeyCommon{}, AudioStreamType::MIX, 0};
        EXPECT_TRUE(log.contains(expression));
    }
    {
        LogCapture log;
        const AudioStreamKeyCommon key{ParticipantKeyCommon{ParticipantKeyInternal{0, IdType::GROUP}}, AudioStreamType::MIX, 0};
        EXPECT_EQ(log.text(), "");
    }
}

TEST(MediaKeyDescription, VideoAudioAndMovieDescriptions)
{
    const ParticipantKeyInternal user42{42, IdType::USER};
    EXPECT_EQ(toDescription(rawKey(user42, VideoStreamType::CAMERA), true), "USER_#42");
    EXPECT_EQ(toDescription(rawKey(user42, VideoStreamType::CAMERA), false), "CAMERA from USER_#42");
    EXPECT_EQ(toDescription(rawKey(user42, VideoStreamType::SCREEN), true), "SCREEN from USER_#42");
    EXPECT_EQ(toDescription(rawKey(user42, VideoStreamType::UNKNOWN)), "UNKNOWN video from USER_#42");
    EXPECT_EQ(toDescription(rawKey(user42, VideoStreamType::MOVIE, 1001)), "MOVIE from USER_#42 (VIDEO #1001)");
    {
        LogCapture log;
        EXPECT_EQ(toDescription(rawKey(user42, static_cast<VideoStreamType>(5))), "");
        EXPECT_TRUE(log.contains("'false'"));
    }
    const VideoStreamKeyExternal external{{"ext", ExternalType::ANONYM}, VideoStreamType::STREAM, MovieKeyExternal{"m1"}};
    EXPECT_EQ(toDescription(external), "STREAM from ANONYM \"ext\" (VIDEO \"m1\")");
    const VideoStreamKeyRurud rurud{ParticipantKeyRurud{ParticipantIdRurud{8}}, VideoStreamType::MOVIE,
                                    MovieKeyRurud{34, ParticipantIdRurud{12}}};
    EXPECT_EQ(toDescription(VideoStreamKeyCommon{rurud}), "MOVIE from RURUD_USER #8 (RURUD_VIDEO #34 by RURUD_USER #12)");
    EXPECT_EQ(toDescription(VideoStreamKeyCommon{}), "UNKNOWN");

    struct AudioCase {
        AudioStreamType type;
        std::string text;
    };
    for (const auto& c : std::vector<AudioCase>{{AudioStreamType::UNKNOWN, "UNKNOWN audio from USER_#42"},
                                                {AudioStreamType::MIX, "audio MIX for USER_#42"},
                                                {AudioStreamType::MICROPHONE, "MICROPHONE from USER_#42"},
                                                {AudioStreamType::TRANSLUCENT, "audio TRANSLUCENT-3 for USER_#42"}}) {
        EXPECT_EQ(toDescription(AudioStreamKeyInternal{user42, c.type, 3}), c.text);
    }

    struct MovieCase {
        MovieKeyCommon key;
        std::string text;
        std::string description;
    };
    const std::vector<MovieCase> movies{
        {MovieKeyCommon{}, "UNKNOWN", "UNKNOWN"},
        {MovieKeyInternal{1001}, "m1001", "VIDEO #1001"},
        {MovieKeyExternal{"ab"}, "VIDEO \"ab\"", "VIDEO \"ab\""},
        {MovieKeyRurud{34, ParticipantIdRurud{12}}, "12_34", "RURUD_VIDEO #34 by RURUD_USER #12"},
        {MovieKeyRurud{}, "INVALID_-1", "RURUD_VIDEO #-1 by RURUD_USER #INVALID"},
    };
    for (const auto& c : movies) {
        EXPECT_EQ(toString(c.key), c.text);
        EXPECT_EQ(toDescription(c.key), c.description);
    }
    EXPECT_EQ(toString(VideoStreamType::STREAM), "STREAM");
    EXPECT_EQ(toString(static_cast<VideoStreamType>(5)), "");
    EXPECT_EQ(toString(AudioStreamType::TRANSLUCENT), "TRANSLUCENT");
    EXPECT_EQ(toString(static_cast<AudioStreamType>(4)), "");
}

TEST(MovieKeys, IdsAndPresence)
{
    struct Case {
        MovieKeyCommon key;
        std::optional<std::int64_t> movieId;
        bool hasId;
        bool valid;
    };
    const std::vector<Case> cases{
        {MovieKeyCommon{}, std::nullopt, false, false},
        {MovieKeyInternal{0}, 0, false, false},
        {MovieKeyInternal{5}, 5, true, true},
        {MovieKeyExternal{"12"}, 12, true, true},
        {MovieKeyExternal{""}, 0, false, false},
        {MovieKeyExternal{"12a"}, std::nullopt, true, true},
        {MovieKeyRurud{}, -1, false, false},
        {MovieKeyRurud{3, ParticipantIdRurud{}}, 3, true, false},
        {MovieKeyRurud{3, ParticipantIdRurud{1}}, 3, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toDescription(c.key));
        EXPECT_EQ(getMovieId(c.key), c.movieId);
        EXPECT_EQ(hasMovieId(c.key), c.hasId);
        EXPECT_EQ(isValid(c.key), c.valid);
    }
}

TEST(MovieKeys, ReadsThirdKindMovieTexts)
{
    struct Case {
        std::string text;
        MovieKeyRurud expected;
    };
    const std::vector<Case> cases{
        {"12_34", MovieKeyRurud{34, ParticipantIdRurud{12}}},
        {"12_34xyz", MovieKeyRurud{34, ParticipantIdRurud{12}}},
        {" -12_ +34", MovieKeyRurud{34, ParticipantIdRurud{-12}}},
        {"12", MovieKeyRurud{}},
        {"abc", MovieKeyRurud{}},
        {"12 _34", MovieKeyRurud{}},
        {"12_", MovieKeyRurud{}},
        {"", MovieKeyRurud{}},
        {"99999999999999999999_1", MovieKeyRurud{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toMovieKeyRurud(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(toMovieKeyRurud("12_34").ownerId.hash(), 13u);
}

TEST(VideoStreamKeyConversion, ExternalToThirdKind)
{
    const VideoStreamKeyExternal external{{"77", ExternalType::RURUD, 2}, VideoStreamType::MOVIE, MovieKeyExternal{"77_5"}};
    const auto converted = toVideoStreamKeyRurud(external);
    EXPECT_EQ(converted.streamType, VideoStreamType::MOVIE);
    EXPECT_EQ(converted.participantKey, (ParticipantKeyRurud{ParticipantIdRurud{77}, 2}));
    EXPECT_EQ(converted.movieKey, (MovieKeyRurud{5, ParticipantIdRurud{77}}));
}

TEST(VideoStreamKeyCommonQueries, ValidityAndParts)
{
    struct Case {
        VideoStreamKeyCommon key;
        bool valid;
    };
    const std::vector<Case> cases{
        {VideoStreamKeyCommon{}, false},
        {rawKey({5, IdType::USER}, VideoStreamType::CAMERA), true},
        {rawKey({5, IdType::USER}, VideoStreamType::UNKNOWN), false},
        {rawKey({0, IdType::UNKNOWN}, VideoStreamType::CAMERA), false},
        {rawKey({5, IdType::USER}, VideoStreamType::MOVIE), false},
        {rawKey({5, IdType::USER}, VideoStreamType::MOVIE, 3), true},
        {VideoStreamKeyExternal{{"", ExternalType::ANONYM}, VideoStreamType::CAMERA}, false},
        {VideoStreamKeyExternal{{"x", ExternalType::ANONYM}, VideoStreamType::CAMERA}, true},
        {VideoStreamKeyRurud{ParticipantKeyRurud{ParticipantIdRurud{1}}, VideoStreamType::STREAM,
                             MovieKeyRurud{2, ParticipantIdRurud{}}},
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValid(c.key), c.valid) << toDescription(c.key);
    }

    const VideoStreamKeyCommon empty;
    EXPECT_EQ(std::hash<VideoStreamKeyCommon>{}(empty), 0u);
    EXPECT_EQ(getStreamType(empty), VideoStreamType::UNKNOWN);
    EXPECT_TRUE(getParticipantKey(empty).isEmpty());
    EXPECT_TRUE(getMovieKey(empty).isEmpty());

    const VideoStreamKeyCommon movie = rawKey({5, IdType::USER, 1}, VideoStreamType::CAMERA, 0);
    EXPECT_EQ(getStreamType(movie), VideoStreamType::CAMERA);
    EXPECT_EQ(getParticipantKey(movie), ParticipantKeyCommon{ParticipantKeyInternal(5, IdType::USER, 1)});
    EXPECT_EQ(getMovieKey(movie), MovieKeyCommon{MovieKeyInternal{0}});
}

TEST(MediaKeyHash, FollowsTheFormulas)
{
    const VideoStreamKeyCommon key = rawKey({42, IdType::USER, 1}, VideoStreamType::MOVIE, 7);
    EXPECT_EQ(std::hash<VideoStreamKeyCommon>{}(key), (42u ^ (2u << 28) ^ (1u << 20)) ^ (3u << 16) ^ 7u);
    EXPECT_EQ(std::hash<MovieKeyCommon>{}(MovieKeyRurud{34, ParticipantIdRurud{12}}), 34u ^ 13u);
    EXPECT_EQ(std::hash<MovieKeyCommon>{}(MovieKeyExternal{"m"}), textHash("m"));
    EXPECT_EQ(std::hash<MovieKeyCommon>{}(MovieKeyCommon{}), 0u);
}

TEST(MediaKeyHash, EqualKeysHashEqual)
{
    expectHashAgreesWithEquality<VideoStreamKeyCommon>({
        VideoStreamKeyCommon{},
        VideoStreamKeyCommon{},
        rawKey({5, IdType::USER}, VideoStreamType::CAMERA),
        rawKey({5, IdType::USER}, VideoStreamType::CAMERA),
        rawKey({5, IdType::USER}, VideoStreamType::SCREEN),
        rawKey({5, IdType::USER}, VideoStreamType::MOVIE, 1),
        rawKey({5, IdType::USER}, VideoStreamType::MOVIE, 1),
        VideoStreamKeyExternal{{"x", ExternalType::ANONYM}, VideoStreamType::CAMERA},
        VideoStreamKeyExternal{{"x", ExternalType::ANONYM}, VideoStreamType::CAMERA},
        VideoStreamKeyExternal{{"x", ExternalType::ANONYM}, VideoStreamType::MOVIE, MovieKeyExternal{"m"}},
        VideoStreamKeyRurud{ParticipantKeyRurud{ParticipantIdRurud{std::string{"u"}}}, VideoStreamType::MOVIE,
                            MovieKeyRurud{3, ParticipantIdRurud{9}}},
        VideoStreamKeyRurud{ParticipantKeyRurud{ParticipantIdRurud{std::string{"u"}}}, VideoStreamType::MOVIE,
                            MovieKeyRurud{3, ParticipantIdRurud{9}}},
    });
    expectHashAgreesWithEquality<MovieKeyCommon>({MovieKeyCommon{}, MovieKeyCommon{}, MovieKeyInternal{1}, MovieKeyInternal{1},
                                                  MovieKeyExternal{"1"}, MovieKeyExternal{"1"},
                                                  MovieKeyRurud{1, ParticipantIdRurud{2}},
                                                  MovieKeyRurud{1, ParticipantIdRurud{2}}, MovieKeyRurud{}, MovieKeyRurud{}});
    expectHashAgreesWithEquality<AudioStreamKeyInternal>({
        AudioStreamKeyInternal{{1, IdType::USER}, AudioStreamType::MIX, 0},
        AudioStreamKeyInternal{{1, IdType::USER}, AudioStreamType::MIX, 0},
        AudioStreamKeyInternal{{1, IdType::USER}, AudioStreamType::TRANSLUCENT, 2},
        AudioStreamKeyInternal{{1, IdType::USER}, AudioStreamType::TRANSLUCENT, 2},
        AudioStreamKeyInternal{{1, IdType::USER, 3}, AudioStreamType::TRANSLUCENT, 2},
    });
    expectHashAgreesWithEquality<AudioStreamKeyCommon>({
        AudioStreamKeyCommon{ParticipantKeyInternal{1, IdType::USER}, AudioStreamType::MICROPHONE, 0},
        AudioStreamKeyCommon{ParticipantKeyInternal{1, IdType::USER}, AudioStreamType::MICROPHONE, 0},
        AudioStreamKeyCommon{ParticipantKeyExternal{"1", ExternalType::ANONYM}, AudioStreamType::MICROPHONE, 0},
        AudioStreamKeyCommon{ParticipantKeyExternal{"1", ExternalType::ANONYM}, AudioStreamType::MICROPHONE, 0},
    });
}

} // namespace
