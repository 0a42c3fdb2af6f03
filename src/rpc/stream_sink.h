#pragma once

// One server stream to one subscriber: a queue in front of gRPC's write reactor, so that the
// service can push from any thread without waiting for the subscriber.

#include <google/protobuf/message_lite.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/server_callback.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace calls::sdk::detail {

// Messages go out already encoded: the service end reads and writes its own bytes so that it can
// answer malformed input with a clear error.
grpc::ByteBuffer encode(const google::protobuf::MessageLite& message);

class StreamSink : public std::enable_shared_from_this<StreamSink> {
public:
    using Reactor = grpc::ServerWriteReactor<grpc::ByteBuffer>;

    struct Options {
        // A subscriber that falls this far behind is told to subscribe again.
        std::size_t capacity = 4096;
        // Snapshots: a newer message replaces one still waiting to be written.
        bool latestOnly = false;
    };

    // The reactor is what the gRPC handler returns; it lives until gRPC is done with the stream.
    static std::shared_ptr<StreamSink> create(Options options, Reactor** reactor);

    // False when the stream is ending or over; the message is then dropped.
    bool push(const google::protobuf::MessageLite& message);
    // Ends the stream after what is queued; later pushes are dropped.
    void finish(grpc::Status status);
    bool closed() const;

private:
    class WriteReactor;

    explicit StreamSink(Options options);
    void drive();
    void onWriteDone(bool ok);
    void onDone();

    const Options m_options;
    mutable std::mutex m_mutex;
    std::deque<grpc::ByteBuffer> m_queue;
    std::optional<grpc::Status> m_finish;
    bool m_busy = false;
    bool m_done = false;
    WriteReactor* m_reactor = nullptr;
};

} // namespace calls::sdk::detail
