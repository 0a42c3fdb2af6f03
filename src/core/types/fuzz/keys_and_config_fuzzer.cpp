// Feeds one input to every parser of outside text in this module: the participant and stream key
// texts of signaling and ID-mapping messages, and the JSON configuration readers. Parsing must
// never crash, and whatever reads must write back and read again to the same value.

#include "core/types/config/audio_options.h"
#include "core/types/config/pms_config.h"
#include "core/types/json/json.h"
#include "core/types/media_keys.h"
#include "core/types/participant_key.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail)
{
    std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

void checkParticipantKey(std::string_view text)
{
    const auto key = calls::parseParticipantKeyInternal(text);
    if (!key) {
        return;
    }
    (void)calls::toDescription(*key);
    (void)std::hash<calls::ParticipantKeyCommon>{}(calls::ParticipantKeyCommon{*key});
    if (key->type != calls::signaling::IdType::UNKNOWN) {
        const auto printed = calls::toString(*key);
        if (calls::parseParticipantKeyInternal(printed) != key) {
            fail("participant key does not parse back", printed);
        }
    }
}

void checkStreamKey(std::string_view text)
{
    const auto key = calls::parseVideoStreamKeyInternal(text);
    if (!key) {
        return;
    }
    (void)calls::toDescription(*key);
    const calls::VideoStreamKeyCommon common{*key};
    (void)calls::isValid(common);
    (void)std::hash<calls::VideoStreamKeyCommon>{}(common);
    if (key->streamType != calls::VideoStreamType::UNKNOWN) {
        const auto printed = calls::toString(*key);
        const auto reparsed = calls::parseVideoStreamKeyInternal(printed);
        // Camera and screen texts do not carry the movie id.
        if (!reparsed || reparsed->participantKey != key->participantKey || reparsed->streamType != key->streamType ||
            (key->isMovieOrStream() && reparsed->movieKey != key->movieKey)) {
            fail("stream key does not parse back", printed);
        }
    }
}

void checkThirdKindTexts(std::string_view text)
{
    const auto movie = calls::toMovieKeyRurud(text);
    (void)calls::toDescription(movie);
    const calls::ParticipantKeyExternal external{std::string{text}, calls::signaling::ExternalType::RURUD};
    const auto participant = calls::parseParticipantIdText(external);
    (void)calls::toDescription(participant);
    (void)calls::toNumericId(calls::ParticipantKeyCommon{external});
    (void)calls::getMovieId(calls::MovieKeyCommon{calls::MovieKeyExternal{std::string{text}}});
}

// Reading, writing and reading again must settle: the second text equals the first written one,
// and the values read from them are equal. `sameAsFirst` also asks the first read value to survive
// the round trip (records with named variants lose the name of an unknown entry by design).
template <class T>
void checkRoundTrip(std::string_view text, bool sameAsFirst)
{
    T first;
    try {
        first = calls::util::fromJSON<T>(text);
    } catch (const calls::StructCerealizationError&) {
        return;
    }
    for (const bool pretty : {false, true}) {
        const auto written = calls::util::toJSON(first, pretty);
        const auto second = calls::util::fromJSON<T>(written);
        if (sameAsFirst && !(second == first)) {
            fail("read value changed by a round trip", written);
        }
        const auto rewritten = calls::util::toJSON(second, pretty);
        if (rewritten != written) {
            fail("written text changed by a round trip", rewritten);
        }
        if (!(calls::util::fromJSON<T>(rewritten) == second)) {
            fail("read value does not settle", rewritten);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off); // assertion reports are expected for odd inputs
        return true;
    }();
    (void)quiet;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkParticipantKey(text);
    checkStreamKey(text);
    checkThirdKindTexts(text);

    checkRoundTrip<calls::MarkedPMSConfigSet>(text, false);
    checkRoundTrip<calls::PMSConfig>(text, false);
    checkRoundTrip<calls::DeliveredPMSConfig>(text, false);
    checkRoundTrip<calls::RTCPeerConfig>(text, true);
    checkRoundTrip<calls::AEC3Config>(text, true);
    checkRoundTrip<calls::RNNAecConfig>(text, true);
    checkRoundTrip<calls::AutoVolumeReductionConfig>(text, true);
    checkRoundTrip<calls::AudioConfig::MicrophoneConfig>(text, true);
    checkRoundTrip<calls::AudioUnitMacConfig>(text, true);
    checkRoundTrip<calls::SimulcastFeatureConfig>(text, true);
    return 0;
}
