#pragma once

// The weakly referenced base of the calls core's session engine: callbacks handed to futures and
// queues hold only a weak reference to it (std_utils::SafeHandler, std_utils::bindFrontWeak), so a
// result that arrives after the engine is gone is dropped.

#include <memory>

namespace calls {

class ImplBase : public std::enable_shared_from_this<ImplBase> {
public:
    ImplBase();
    virtual ~ImplBase();

    ImplBase(const ImplBase&) = delete;
    ImplBase& operator=(const ImplBase&) = delete;
};

} // namespace calls
