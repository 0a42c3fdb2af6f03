#include "stream_sink.h"

#include "result.h"

#include <grpcpp/impl/codegen/proto_utils.h>

namespace calls::sdk::detail {

grpc::ByteBuffer encode(const google::protobuf::MessageLite& message)
{
    grpc::ByteBuffer buffer;
    bool own = false;
    grpc::GenericSerialize<grpc::ProtoBufferWriter, google::protobuf::MessageLite>(message, &buffer, &own);
    return buffer;
}

class StreamSink::WriteReactor final : public Reactor {
public:
    explicit WriteReactor(std::shared_ptr<StreamSink> sink)
        : m_sink(std::move(sink))
    {
    }

    void OnWriteDone(bool ok) override
    {
        const auto sink = m_sink;
        sink->onWriteDone(ok);
    }

    void OnCancel() override
    {
        const auto sink = m_sink;
        sink->finish(grpc::Status::CANCELLED);
    }

    void OnDone() override
    {
        const auto sink = std::move(m_sink);
        sink->onDone();
        delete this;
    }

private:
    std::shared_ptr<StreamSink> m_sink;
};

StreamSink::StreamSink(Options options)
    : m_options(options)
{
}

std::shared_ptr<StreamSink> StreamSink::create(Options options, Reactor** reactor)
{
    auto sink = std::shared_ptr<StreamSink>(new StreamSink(options));
    auto* created = new WriteReactor(sink);
    sink->m_reactor = created;
    *reactor = created;
    return sink;
}

bool StreamSink::push(const google::protobuf::MessageLite& message)
{
    grpc::ByteBuffer bytes = encode(message);
    {
        const std::lock_guard lock(m_mutex);
        if (m_done || m_finish)
            return false;
        if (m_options.latestOnly && m_queue.size() >= 2) {
            // The front is being written; the back has not left yet and is stale now.
            m_queue.back() = std::move(bytes);
        } else if (m_queue.size() >= m_options.capacity) {
            m_queue.resize(m_busy ? 1 : 0);
            m_finish = subscribeAgain("the subscriber fell behind; subscribe again");
        } else {
            m_queue.push_back(std::move(bytes));
        }
    }
    drive();
    return true;
}

void StreamSink::finish(grpc::Status status)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_done || m_finish)
            return;
        m_finish = std::move(status);
    }
    drive();
}

bool StreamSink::closed() const
{
    const std::lock_guard lock(m_mutex);
    return m_done || m_finish.has_value();
}

// One write or the final Finish is under way at a time; whoever takes `m_busy` issues it, with no
// lock held, because gRPC may run the reaction on the calling thread.
void StreamSink::drive()
{
    const auto keep = shared_from_this();
    WriteReactor* reactor = nullptr;
    const grpc::ByteBuffer* message = nullptr;
    grpc::WriteOptions options;
    std::optional<grpc::Status> finish;
    {
        const std::lock_guard lock(m_mutex);
        if (m_busy || m_done || !m_reactor)
            return;
        if (!m_queue.empty()) {
            message = &m_queue.front();
            // More is queued behind it, so a later write flushes: a burst leaves in few frames.
            if (m_queue.size() > 1)
                options.set_buffer_hint();
        } else if (m_finish)
            finish = *m_finish;
        else
            return;
        m_busy = true;
        reactor = m_reactor;
    }
    if (message)
        reactor->StartWrite(message, options);
    else
        reactor->Finish(*finish);
}

void StreamSink::onWriteDone(bool ok)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.pop_front();
        m_busy = false;
        if (!ok) {
            // The subscriber is gone; nothing more will be written.
            m_queue.clear();
            if (!m_finish)
                m_finish = grpc::Status::CANCELLED;
        }
    }
    drive();
}

void StreamSink::onDone()
{
    const std::lock_guard lock(m_mutex);
    m_done = true;
    m_reactor = nullptr;
    m_queue.clear();
}

} // namespace calls::sdk::detail
