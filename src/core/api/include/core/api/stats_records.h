#pragma once

// What the calls core reports to the calls REST API: supported codecs, client statistics items and
// external-log batches. Statistics items have two JSON forms: the plain one sent to the server, and
// the named one ({"metric": name, "value": {...}}) kept in the metrics file.

#include "core/api/rest_records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace calls::api::dozova {

struct ClientStatsNet {
    std::string call_topology;
    std::optional<std::string> remote_address;
    std::optional<std::string> transport;
    std::optional<std::string> remote_connection_type;
    std::optional<std::string> local_connection_type;
    std::optional<std::string> local_address;
    std::optional<std::string> network_type;
    std::optional<bool> p2p_relay;
    std::string vcid;
    std::int64_t timestamp = 0;

    bool operator==(const ClientStatsNet&) const = default;
};

// The periodic statistics that follow the network part of a periodic item.
struct ClientStatsPeriodicalStats {
    std::int32_t stat_time_delta = 0;
    std::optional<std::uint32_t> audio_level;
    std::optional<bool> is_simulcast;
    std::optional<std::uint32_t> audio_bytes_sent;
    std::optional<std::uint32_t> br_encode;
    std::optional<std::uint32_t> br_transmit;
    std::optional<std::uint32_t> br_retransmit;
    std::optional<std::uint32_t> nack_sent;
    std::optional<std::uint32_t> nack_received;
    std::optional<std::uint32_t> pli_sent;
    std::optional<std::uint32_t> pli_received;
    std::optional<std::uint32_t> fir_sent;
    std::optional<std::uint32_t> fir_received;
    std::optional<std::uint32_t> frames_dropped;
    std::optional<std::uint32_t> frames_encoded;
    std::optional<std::uint32_t> freeze_count;
    std::optional<std::uint32_t> total_freezes_duration;
    std::optional<std::uint32_t> ss_freeze_count;
    std::optional<std::uint32_t> ss_total_freezes_duration;
    std::optional<std::uint32_t> video_loss;
    std::optional<std::uint32_t> audio_loss;
    std::optional<std::uint32_t> in_video_loss;
    std::optional<std::uint32_t> in_audio_loss;
    std::optional<std::uint32_t> jitter_video;
    std::optional<std::uint32_t> jitter_audio;
    std::optional<double> interframe_delay_variance;
    std::optional<double> inserted_audio_samples_for_deceleration;
    std::optional<double> removed_audio_samples_for_acceleration;
    std::optional<double> concealed_audio_samples;
    std::optional<double> concealed_silent_audio_samples;
    std::optional<double> concealment_audio_avg_size;
    std::optional<std::vector<std::uint32_t>> nisqa_mic;
    std::optional<std::vector<std::uint32_t>> nisqa_spk;
    std::optional<std::uint32_t> rtt;
    std::optional<std::uint32_t> cpu_usage_percent_total;
    std::optional<std::uint32_t> cpu_hardware_concurrency;
    std::optional<std::uint32_t> cpu_score_max;
    std::optional<std::uint32_t> cpu_score_avg;
    std::optional<std::uint32_t> memory_usage_mb_max;
    std::optional<std::uint32_t> memory_usage_mb_avg;
    std::optional<std::uint32_t> gpu_score_max;
    std::optional<std::uint32_t> gpu_score_avg;
    std::optional<std::uint8_t> gpu_usage_max;
    std::optional<std::uint8_t> gpu_usage_avg;
    std::optional<std::uint32_t> participants_max;
    std::optional<std::uint32_t> app_total_area_mpx_max;
    std::optional<std::vector<std::string>> active_features;

    bool operator==(const ClientStatsPeriodicalStats&) const = default;
};

// Written flat: the network members, then the statistics, in one object.
struct ClientStatsPeriodical : ClientStatsNet, ClientStatsPeriodicalStats {
    bool operator==(const ClientStatsPeriodical&) const = default;
};

// A JSON integer within 32 bits reads as the integer, any other number as the double.
using EventValue = std::variant<std::int32_t, double>;

struct ClientStatsEventBase : ClientStatsNet {
    std::string name;
    std::optional<EventValue> value;

    bool operator==(const ClientStatsEventBase&) const = default;
};

struct ClientTechEvent : ClientStatsEventBase {
    bool operator==(const ClientTechEvent&) const = default;
};
struct ScreencastTechEvent : ClientStatsEventBase {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const ScreencastTechEvent&) const = default;
};
struct FirstMediaReceivedEvent : ClientStatsEventBase {
    std::string call_type;
    bool operator==(const FirstMediaReceivedEvent&) const = default;
};
struct CallInitEvent : ClientStatsEventBase {
    std::string source;
    bool operator==(const CallInitEvent&) const = default;
};
struct CallStartEvent : ClientStatsEventBase {
    std::string string_value;
    bool operator==(const CallStartEvent&) const = default;
};
struct CallFinishEvent : ClientStatsEventBase {
    std::string reason;
    std::optional<std::string> string_value;
    bool operator==(const CallFinishEvent&) const = default;
};
struct CodecUsageEvent : ClientStatsEventBase {
    std::string codec_implementation;
    std::optional<std::string> string_value;
    bool operator==(const CodecUsageEvent&) const = default;
};
struct IceCandidatesChangedEvent : ClientStatsEventBase {
    std::string string_value;
    bool operator==(const IceCandidatesChangedEvent&) const = default;
};
struct ApiCallEvent : ClientStatsEventBase {
    std::string api_method;
    std::optional<std::string> string_value;
    bool operator==(const ApiCallEvent&) const = default;
};
struct ConnectionStateChangedEvent : ClientStatsEventBase {
    std::string connection_state;
    bool operator==(const ConnectionStateChangedEvent&) const = default;
};
struct ClientRequestedServerTopologyEvent : ClientStatsEventBase {
    std::string string_value;
    bool operator==(const ClientRequestedServerTopologyEvent&) const = default;
};
struct WebSocketEvent : ClientStatsEventBase {
    std::optional<std::string> string_value;
    bool operator==(const WebSocketEvent&) const = default;
};
// Its string_value is the compact JSON text of EncoderChangeDetails.
struct VideoEncoderChangedEvent : ClientStatsEventBase {
    std::string string_value;
    bool operator==(const VideoEncoderChangedEvent&) const = default;
};
struct ClientRequestedP2PRelayEvent : ClientStatsEventBase {
    std::string string_value;
    bool operator==(const ClientRequestedP2PRelayEvent&) const = default;
};

struct EncoderChangeDetails {
    std::string network_quality;
    std::string codec_old;
    std::string codec_new;
    std::string source;
    std::int32_t rtt = 0;
    std::int32_t loss = 0;

    bool operator==(const EncoderChangeDetails&) const = default;
};

// Sent without its kind: the server tells the events apart by their members.
using ClientStatsDataItem =
    std::variant<ClientStatsPeriodical, ClientTechEvent, ScreencastTechEvent, FirstMediaReceivedEvent, CallInitEvent,
                 CallStartEvent, CallFinishEvent, CodecUsageEvent, IceCandidatesChangedEvent, ApiCallEvent,
                 ConnectionStateChangedEvent, ClientRequestedServerTopologyEvent, WebSocketEvent, VideoEncoderChangedEvent,
                 ClientRequestedP2PRelayEvent>;

struct ClientStatsDataItemUnknown {
    std::string name;
    bool operator==(const ClientStatsDataItemUnknown&) const = default;
};

// The kept form of a statistics item: its metric name says which kind it is; a name this build
// does not know reads as Unknown instead of failing the whole file.
struct ClientStatsDataItemDeserializable
    : std::variant<ClientStatsPeriodical, ClientTechEvent, ScreencastTechEvent, FirstMediaReceivedEvent, CallInitEvent,
                   CallStartEvent, CallFinishEvent, CodecUsageEvent, IceCandidatesChangedEvent, ApiCallEvent,
                   ConnectionStateChangedEvent, ClientRequestedServerTopologyEvent, WebSocketEvent, VideoEncoderChangedEvent,
                   ClientRequestedP2PRelayEvent, ClientStatsDataItemUnknown> {
    using Base = std::variant<ClientStatsPeriodical, ClientTechEvent, ScreencastTechEvent, FirstMediaReceivedEvent, CallInitEvent,
                              CallStartEvent, CallFinishEvent, CodecUsageEvent, IceCandidatesChangedEvent, ApiCallEvent,
                              ConnectionStateChangedEvent, ClientRequestedServerTopologyEvent, WebSocketEvent,
                              VideoEncoderChangedEvent, ClientRequestedP2PRelayEvent, ClientStatsDataItemUnknown>;
    using Unknown = ClientStatsDataItemUnknown;
    using Base::Base;

    static constexpr const char* NAME_TAG = "metric";
    static constexpr const char* VALUE_TAG = "value";
    static constexpr std::array<std::string_view, 16> NAMES{"stats_periodical",
                                                            "tech_event",
                                                            "screencast",
                                                            "first_media_received",
                                                            "call_init",
                                                            "call_start",
                                                            "call_finish",
                                                            "codec_usage",
                                                            "ice_candidates_changed",
                                                            "api_call",
                                                            "connection_state_changed",
                                                            "client_requested_server_topology",
                                                            "websocket",
                                                            "video_encoder_changed_by_network_adapter",
                                                            "client_requested_p2p_relay",
                                                            ""};

    ClientStatsDataItemDeserializable()
        : Base(std::in_place_index<15>)
    {
    }

    const Base& asVariant() const { return *this; }

    friend bool operator==(const ClientStatsDataItemDeserializable& a, const ClientStatsDataItemDeserializable& b)
    {
        return a.asVariant() == b.asVariant();
    }
};

struct ClientStatsData {
    std::string app_version;
    std::string sdk_version;
    std::string sdk_type;
    std::int32_t version = 0;
    std::vector<ClientStatsDataItem> items;

    bool operator==(const ClientStatsData&) const = default;
};

struct ClientSupportedCodecData {
    std::optional<std::string> device_id;
    std::string codec_name;
    std::string codec_hardware;
    std::string codec_implementation;
    std::string mime_type;
    std::int32_t is_encoder = 0; // 0 or 1 on the wire, not a JSON boolean
    std::int32_t is_hardware = 0;
    std::optional<std::int32_t> profiles;
    std::optional<std::int32_t> instance_count;

    bool operator==(const ClientSupportedCodecData&) const = default;
};

struct ClientSupportedCodecsData {
    std::vector<ClientSupportedCodecData> codecs;

    bool operator==(const ClientSupportedCodecsData&) const = default;
};

struct ExternalLogDataItem {
    std::optional<std::int32_t> count;
    std::optional<TextMap> custom;
    std::optional<std::vector<std::string>> data;
    std::optional<std::vector<std::string>> groups;
    std::optional<std::string> network;
    std::optional<std::int64_t> time;
    std::string operation;
    std::int64_t timestamp = 0;
    std::int32_t type = 0;
    std::optional<std::string> uid;

    bool operator==(const ExternalLogDataItem&) const = default;
};

struct ExternalLogData {
    std::string application;
    std::string platform;
    std::vector<ExternalLogDataItem> items;

    bool operator==(const ExternalLogData&) const = default;
};

// "custom" must be an object with members; anything else fails with "no valid variant".
using RawExternalLogCustom = std::variant<TextMap>;

struct RawExternalLogDataItem {
    std::string operation;
    RawExternalLogCustom custom;

    bool operator==(const RawExternalLogDataItem&) const = default;
};

inline constexpr std::string_view kExternalLogCollector = "dozova.desktop.apps.video";

struct VOvivClientSupportedCodecsRequest : AuthorizedRequest {
    ClientSupportedCodecsData data;
};
struct VOvivClientStatsRequest : AuthorizedRequest {
    ClientStatsData data;
};
struct LogExternalLogRequest : AuthorizedRequest {
    std::string collector;
    ExternalLogData data;
};

} // namespace calls::api::dozova

namespace calls::meta {

template <>
struct JsonMember<api::dozova::EventValue> {
    static void read(cereal::JSONInputArchive& ar, const char* name, api::dozova::EventValue& out);
    static void write(cereal::JSONOutputArchive& ar, const char* name, const api::dozova::EventValue& value);
};

template <>
struct JsonMember<api::dozova::ClientStatsPeriodical> {
    static void read(cereal::JSONInputArchive& ar, const char* name, api::dozova::ClientStatsPeriodical& out);
    static void write(cereal::JSONOutputArchive& ar, const char* name, const api::dozova::ClientStatsPeriodical& value);
};

template <>
struct JsonMember<api::dozova::ClientStatsDataItem> {
    // The plain form names no kind, so it cannot be read back.
    static void read(cereal::JSONInputArchive& ar, const char* name, api::dozova::ClientStatsDataItem& out);
    static void write(cereal::JSONOutputArchive& ar, const char* name, const api::dozova::ClientStatsDataItem& value);
};

template <>
struct JsonMember<api::dozova::RawExternalLogCustom> {
    static void read(cereal::JSONInputArchive& ar, const char* name, api::dozova::RawExternalLogCustom& out);
    static void write(cereal::JSONOutputArchive& ar, const char* name, const api::dozova::RawExternalLogCustom& value);
};

} // namespace calls::meta

#define CALLS_API_STATS_NET                                                                                                      \
    call_topology, remote_address, transport, remote_connection_type, local_connection_type, local_address, network_type,        \
        p2p_relay, vcid, timestamp
#define CALLS_API_EVENT_BASE CALLS_API_STATS_NET, name, value

BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ClientStatsNet, CALLS_API_STATS_NET);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ClientStatsPeriodicalStats, stat_time_delta, audio_level, is_simulcast,
                        audio_bytes_sent, br_encode, br_transmit, br_retransmit, nack_sent, nack_received, pli_sent, pli_received,
                        fir_sent, fir_received, frames_dropped, frames_encoded, freeze_count, total_freezes_duration,
                        ss_freeze_count, ss_total_freezes_duration, video_loss, audio_loss, in_video_loss, in_audio_loss,
                        jitter_video, jitter_audio, interframe_delay_variance, inserted_audio_samples_for_deceleration,
                        removed_audio_samples_for_acceleration, concealed_audio_samples, concealed_silent_audio_samples,
                        concealment_audio_avg_size, nisqa_mic, nisqa_spk, rtt, cpu_usage_percent_total, cpu_hardware_concurrency,
                        cpu_score_max, cpu_score_avg, memory_usage_mb_max, memory_usage_mb_avg, gpu_score_max, gpu_score_avg,
                        gpu_usage_max, gpu_usage_avg, participants_max, app_total_area_mpx_max, active_features);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ClientTechEvent, CALLS_API_EVENT_BASE);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ScreencastTechEvent, CALLS_API_EVENT_BASE, width, height);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::FirstMediaReceivedEvent, CALLS_API_EVENT_BASE, call_type);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::CallInitEvent, CALLS_API_EVENT_BASE, source);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::CallStartEvent, CALLS_API_EVENT_BASE, string_value);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::CallFinishEvent, CALLS_API_EVENT_BASE, reason, string_value);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::CodecUsageEvent, CALLS_API_EVENT_BASE, codec_implementation, string_value);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::IceCandidatesChangedEvent, CALLS_API_EVENT_BASE, string_value);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ApiCallEvent, CALLS_API_EVENT_BASE, api_method, string_value);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ConnectionStateChangedEvent, CALLS_API_EVENT_BASE, connection_state);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ClientRequestedServerTopologyEvent, CALLS_API_EVENT_BASE, string_value);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::WebSocketEvent, CALLS_API_EVENT_BASE, string_value);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VideoEncoderChangedEvent, CALLS_API_EVENT_BASE, string_value);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ClientRequestedP2PRelayEvent, CALLS_API_EVENT_BASE, string_value);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::EncoderChangeDetails, network_quality, codec_old, codec_new, source, rtt, loss);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ClientStatsData, app_version, sdk_version, sdk_type, version, items);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ClientSupportedCodecData, device_id, codec_name, codec_hardware, codec_implementation,
                        mime_type, is_encoder, is_hardware, profiles, instance_count);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ClientSupportedCodecsData, codecs);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ExternalLogDataItem, count, custom, data, groups, network, time, operation, timestamp,
                        type, uid);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::ExternalLogData, application, platform, items);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::RawExternalLogDataItem, operation, custom);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivClientSupportedCodecsRequest, CALLS_API_AUTHORIZED, data);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::VOvivClientStatsRequest, CALLS_API_AUTHORIZED, data);
BOOST_HANA_ADAPT_STRUCT(calls::api::dozova::LogExternalLogRequest, CALLS_API_AUTHORIZED, collector, data);
