#include "core/types/media_keys.h"

#include "core/types/assert.h"
#include "key_text.h"

#include <fmt/format.h>

#include <array>
#include <unordered_map>

namespace calls {

namespace {

std::uint64_t widen(std::uint8_t value)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(value)));
}

std::uint64_t streamTypeBits(VideoStreamType type) { return widen(static_cast<std::uint8_t>(type)) << 16; }

std::uint64_t streamTypeBits(AudioStreamType type) { return widen(static_cast<std::uint8_t>(type)) << 16; }

bool participantIsValid(const ParticipantKeyInternal& key) { return static_cast<bool>(key); }

bool participantIsValid(const ParticipantKeyExternal& key)
{
    return key.type != signaling::ExternalType::UNKNOWN && !key.id.empty();
}

bool participantIsValid(const ParticipantKeyRurud& key) { return !key.isNone(); }

template <class Key>
std::string describeVideoKey(const Key& key, bool brief)
{
    const auto participant = toDescription(key.participantKey);
    switch (key.streamType) {
    case VideoStreamType::UNKNOWN:
        return fmt::format("{} video from {}", toString(key.streamType), participant);
    case VideoStreamType::CAMERA:
        if (brief) {
            return participant;
        }
        [[fallthrough]];
    case VideoStreamType::SCREEN:
        return fmt::format("{} from {}", toString(key.streamType), participant);
    case VideoStreamType::MOVIE:
    case VideoStreamType::STREAM:
        return fmt::format("{} from {} ({})", toString(key.streamType), participant, toDescription(key.movieKey));
    }
    detail::reportAssertion("false");
    return {};
}

template <class Key>
std::uint64_t videoKeyHash(const Key& key)
{
    return hashValue(key.participantKey) ^ streamTypeBits(key.streamType) ^ hashValue(key.movieKey);
}

template <class Key>
std::uint64_t audioKeyHash(const Key& key)
{
    return hashValue(key.participantKey) ^ streamTypeBits(key.streamType) ^
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.index)) << 32);
}

const std::unordered_map<std::string_view, VideoStreamType>& streamTypeTable()
{
    static const std::unordered_map<std::string_view, VideoStreamType> table{
        {"CAMERA", VideoStreamType::CAMERA},
        {"SCREEN", VideoStreamType::SCREEN},
        {"MOVIE", VideoStreamType::MOVIE},
        {"STREAM", VideoStreamType::STREAM},
    };
    return table;
}

} // namespace

std::string_view toString(VideoStreamType type)
{
    static constexpr std::array<std::string_view, 5> names{"UNKNOWN", "CAMERA", "SCREEN", "MOVIE", "STREAM"};
    const auto index = static_cast<std::size_t>(type);
    return index < names.size() ? names[index] : std::string_view{};
}

std::string_view toString(AudioStreamType type)
{
    static constexpr std::array<std::string_view, 4> names{"UNKNOWN", "MIX", "MICROPHONE", "TRANSLUCENT"};
    const auto index = static_cast<std::size_t>(type);
    return index < names.size() ? names[index] : std::string_view{};
}

VideoStreamKeyCommon::VideoStreamKeyCommon(const ParticipantKeyCommon& participantKey, const VideoStreamType& streamType,
                                           const MovieKeyCommon& movieKey)
{
    const auto build = [&]<class Key>(std::in_place_type_t<Key>, std::string_view movieKindCheck) {
        using Movie = typename Key::MovieKeyType;
        const auto* movie = std::get_if<Movie>(&movieKey.asVariant());
        emplace<Key>(std::get<typename Key::ParticipantKeyType>(participantKey), streamType, movie != nullptr ? *movie : Movie{});
        if (isValid(movieKey)) {
            detail::check(movie != nullptr, movieKindCheck);
        }
    };
    switch (participantKey.index()) {
    case 1:
        build(std::in_place_type<VideoStreamKeyInternal>, "!movieKey || movieKey.isInternal()");
        break;
    case 2:
        build(std::in_place_type<VideoStreamKeyExternal>, "!movieKey || movieKey.isExternal()");
        break;
    case 3:
        build(std::in_place_type<VideoStreamKeyRurud>, "!movieKey || movieKey.isRurud()");
        break;
    default:
        break;
    }
}

AudioStreamKeyInternal::AudioStreamKeyInternal(ParticipantKeyInternal participant, AudioStreamType type, int index_)
    : participantKey(std::move(participant))
    , streamType(type)
    , index(index_)
{
    detail::check(static_cast<bool>(participantKey),
                  "this->participantKey && \"participantKey must never be null, even in case of audio mix\"");
}

AudioStreamKeyCommon::AudioStreamKeyCommon(ParticipantKeyCommon participant, AudioStreamType type, int index_)
    : participantKey(std::move(participant))
    , streamType(type)
    , index(index_)
{
    detail::check(isValid(participantKey),
                  "this->participantKey && \"participantKey must never be null, even in case of audio mix\"");
}

MovieKeyRurud toMovieKeyRurud(std::string_view text)
{
    // Reads "<owner>_<movie>" the way "%ld_%ld" does; what follows the second number is ignored.
    std::size_t consumed = 0;
    const auto owner = detail::readLeadingNumber(text, &consumed);
    if (!owner || consumed >= text.size() || text[consumed] != '_') {
        return {};
    }
    const auto movie = detail::readLeadingNumber(text.substr(consumed + 1));
    if (!movie) {
        return {};
    }
    return MovieKeyRurud{*movie, ParticipantIdRurud{*owner}};
}

VideoStreamKeyRurud toVideoStreamKeyRurud(const VideoStreamKeyExternal& key)
{
    return VideoStreamKeyRurud{parseParticipantIdText(key.participantKey), key.streamType, toMovieKeyRurud(key.movieKey.id)};
}

std::string toString(const VideoStreamKeyInternal& key)
{
    auto text = fmt::format("{}:s{}", toString(key.participantKey), toString(key.streamType));
    if (key.isMovieOrStream()) {
        text += fmt::format(":m{}", key.movieKey.id);
    }
    return text;
}

std::optional<VideoStreamKeyInternal> parseVideoStreamKeyInternal(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    VideoStreamKeyInternal key;
    bool typeSeen = false;
    const bool parsed = detail::forEachKeyToken(text, [&](std::string_view token) {
        const char first = token[0];
        if (first == 'u' || first == 'g' || detail::isDecimalDigit(first)) {
            return detail::parseUGToken(key.participantKey, token);
        }
        switch (first) {
        case 'd':
            return detail::parseDToken(key.participantKey, token);
        case 'm': {
            const auto movieId = detail::readWholeNumber(token.substr(1));
            if (!movieId) {
                return false;
            }
            key.movieKey.id = *movieId;
            return true;
        }
        case 's': {
            const auto& table = streamTypeTable();
            const auto found = table.find(token.substr(1));
            if (found == table.end()) {
                return false;
            }
            key.streamType = found->second;
            typeSeen = true;
            return true;
        }
        default:
            return false;
        }
    });
    if (!parsed || !key.participantKey) {
        return std::nullopt;
    }
    if (!typeSeen) {
        key.streamType = key.movieKey.id == 0 ? VideoStreamType::CAMERA : VideoStreamType::UNKNOWN;
    }
    return key;
}

std::string toString(const MovieKeyCommon& key)
{
    switch (key.index()) {
    case 1:
        return fmt::format("m{}", std::get<MovieKeyInternal>(key).id);
    case 2:
        return toDescription(std::get<MovieKeyExternal>(key));
    case 3: {
        const auto& movie = std::get<MovieKeyRurud>(key);
        return fmt::format("{}_{}", toString(movie.ownerId), movie.movieId);
    }
    default:
        return "UNKNOWN";
    }
}

std::string toDescription(const MovieKeyInternal& key) { return fmt::format("VIDEO #{}", key.id); }

std::string toDescription(const MovieKeyExternal& key) { return fmt::format("VIDEO \"{}\"", key.id); }

std::string toDescription(const MovieKeyRurud& key)
{
    return fmt::format("RURUD_VIDEO #{} by RURUD_USER #{}", key.movieId, toString(key.ownerId));
}

std::string toDescription(const MovieKeyCommon& key)
{
    return visitHeld(key, std::string{"UNKNOWN"}, [](const auto& held) { return toDescription(held); });
}

std::string toDescription(const VideoStreamKeyInternal& key, bool brief) { return describeVideoKey(key, brief); }

std::string toDescription(const VideoStreamKeyExternal& key, bool brief) { return describeVideoKey(key, brief); }

std::string toDescription(const VideoStreamKeyRurud& key, bool brief) { return describeVideoKey(key, brief); }

std::string toDescription(const VideoStreamKeyCommon& key)
{
    return visitHeld(key, std::string{"UNKNOWN"}, [](const auto& held) { return toDescription(held, false); });
}

std::string toDescription(const AudioStreamKeyInternal& key)
{
    const auto participant = toDescription(key.participantKey);
    switch (key.streamType) {
    case AudioStreamType::UNKNOWN:
        return fmt::format("{} audio from {}", toString(key.streamType), participant);
    case AudioStreamType::MIX:
        return fmt::format("audio {} for {}", toString(key.streamType), participant);
    case AudioStreamType::MICROPHONE:
        return fmt::format("{} from {}", toString(key.streamType), participant);
    case AudioStreamType::TRANSLUCENT:
        return fmt::format("audio {}-{} for {}", toString(key.streamType), key.index, participant);
    }
    detail::reportAssertion("false");
    return {};
}

bool isValid(const MovieKeyCommon& key)
{
    return visitHeld(key, false, [](const auto& held) { return static_cast<bool>(held); });
}

bool hasMovieId(const MovieKeyCommon& key)
{
    switch (key.index()) {
    case 1:
        return std::get<MovieKeyInternal>(key).id != 0;
    case 2:
        return !std::get<MovieKeyExternal>(key).id.empty();
    case 3:
        return std::get<MovieKeyRurud>(key).movieId != -1;
    default:
        return false;
    }
}

std::optional<std::int64_t> getMovieId(const MovieKeyCommon& key)
{
    switch (key.index()) {
    case 1:
        return std::get<MovieKeyInternal>(key).id;
    case 2:
        return detail::readWholeNumber(std::get<MovieKeyExternal>(key).id);
    case 3:
        return std::get<MovieKeyRurud>(key).movieId;
    default:
        return std::nullopt;
    }
}

bool isValid(const VideoStreamKeyCommon& key)
{
    return visitHeld(key, false, [](const auto& held) {
        return held.streamType != VideoStreamType::UNKNOWN && participantIsValid(held.participantKey) &&
            (!held.isMovieOrStream() || static_cast<bool>(held.movieKey));
    });
}

VideoStreamType getStreamType(const VideoStreamKeyCommon& key)
{
    return visitHeld(key, VideoStreamType::UNKNOWN, [](const auto& held) { return held.streamType; });
}

ParticipantKeyCommon getParticipantKey(const VideoStreamKeyCommon& key)
{
    return visitHeld(key, ParticipantKeyCommon{}, [](const auto& held) { return ParticipantKeyCommon{held.participantKey}; });
}

MovieKeyCommon getMovieKey(const VideoStreamKeyCommon& key)
{
    return visitHeld(key, MovieKeyCommon{}, [](const auto& held) { return MovieKeyCommon{held.movieKey}; });
}

std::uint64_t hashValue(const MovieKeyInternal& key) { return static_cast<std::uint64_t>(key.id); }

std::uint64_t hashValue(const MovieKeyExternal& key) { return textHash(key.id); }

std::uint64_t hashValue(const MovieKeyRurud& key) { return static_cast<std::uint64_t>(key.movieId) ^ key.ownerId.hash(); }

std::uint64_t hashValue(const MovieKeyCommon& key)
{
    return visitHeld(key, std::uint64_t{0}, [](const auto& held) { return hashValue(held); });
}

std::uint64_t hashValue(const VideoStreamKeyInternal& key) { return videoKeyHash(key); }

std::uint64_t hashValue(const VideoStreamKeyExternal& key) { return videoKeyHash(key); }

std::uint64_t hashValue(const VideoStreamKeyRurud& key) { return videoKeyHash(key); }

std::uint64_t hashValue(const VideoStreamKeyCommon& key)
{
    return visitHeld(key, std::uint64_t{0}, [](const auto& held) { return hashValue(held); });
}

std::uint64_t hashValue(const AudioStreamKeyInternal& key) { return audioKeyHash(key); }

std::uint64_t hashValue(const AudioStreamKeyCommon& key) { return audioKeyHash(key); }

} // namespace calls
