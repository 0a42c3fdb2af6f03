#pragma once

// The part of libpulse the module uses, loaded at run time: a desktop without a sound server still
// runs the service, and nothing links libpulse.

#include <pulse/pulseaudio.h>
#include <pulse/thread-mainloop.h>

#include <string>

namespace rurud_webrtc::pulse {

#define RUDIV_PULSE_SYMBOLS(X)                                                                                                   \
    X(pa_threaded_mainloop_new)                                                                                                  \
    X(pa_threaded_mainloop_free)                                                                                                 \
    X(pa_threaded_mainloop_start)                                                                                                \
    X(pa_threaded_mainloop_stop)                                                                                                 \
    X(pa_threaded_mainloop_lock)                                                                                                 \
    X(pa_threaded_mainloop_unlock)                                                                                               \
    X(pa_threaded_mainloop_wait)                                                                                                 \
    X(pa_threaded_mainloop_signal)                                                                                               \
    X(pa_threaded_mainloop_get_api)                                                                                              \
    X(pa_threaded_mainloop_in_thread)                                                                                            \
    X(pa_context_new)                                                                                                            \
    X(pa_context_unref)                                                                                                          \
    X(pa_context_connect)                                                                                                        \
    X(pa_context_disconnect)                                                                                                     \
    X(pa_context_get_state)                                                                                                      \
    X(pa_context_errno)                                                                                                          \
    X(pa_context_set_state_callback)                                                                                             \
    X(pa_context_set_subscribe_callback)                                                                                         \
    X(pa_context_subscribe)                                                                                                      \
    X(pa_context_get_server_info)                                                                                                \
    X(pa_context_get_sink_info_list)                                                                                             \
    X(pa_context_get_source_info_list)                                                                                           \
    X(pa_context_set_sink_volume_by_name)                                                                                        \
    X(pa_context_set_sink_mute_by_name)                                                                                          \
    X(pa_context_set_source_volume_by_name)                                                                                      \
    X(pa_context_set_source_mute_by_name)                                                                                        \
    X(pa_operation_get_state)                                                                                                    \
    X(pa_operation_unref)                                                                                                        \
    X(pa_stream_new)                                                                                                             \
    X(pa_stream_unref)                                                                                                           \
    X(pa_stream_connect_playback)                                                                                                \
    X(pa_stream_connect_record)                                                                                                  \
    X(pa_stream_disconnect)                                                                                                      \
    X(pa_stream_get_state)                                                                                                       \
    X(pa_stream_set_state_callback)                                                                                              \
    X(pa_stream_set_write_callback)                                                                                              \
    X(pa_stream_set_read_callback)                                                                                               \
    X(pa_stream_writable_size)                                                                                                   \
    X(pa_stream_write)                                                                                                           \
    X(pa_stream_peek)                                                                                                            \
    X(pa_stream_drop)                                                                                                            \
    X(pa_stream_get_latency)                                                                                                     \
    X(pa_strerror)

// A fixed table: every entry must resolve, or the library is not used at all.
class Symbols {
public:
    Symbols() = default;
    ~Symbols();
    Symbols(const Symbols&) = delete;
    Symbols& operator=(const Symbols&) = delete;

    // Opens `library` and resolves the table; on failure nothing stays open and `error` says why.
    bool load(const std::string& library, std::string& error);
    void unload();
    bool loaded() const { return m_handle != nullptr; }

#define RUDIV_PULSE_DECLARE(name) decltype(&::name) name = nullptr;
    RUDIV_PULSE_SYMBOLS(RUDIV_PULSE_DECLARE)
#undef RUDIV_PULSE_DECLARE

private:
    void clear();

    void* m_handle = nullptr;
};

} // namespace rurud_webrtc::pulse
