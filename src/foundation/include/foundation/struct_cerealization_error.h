#pragma once

#include <cereal/details/helpers.hpp>
#include <string>

namespace calls {

// The one failure that readers and writers of JSON records show to their callers. It keeps the
// text of the failure it replaces unchanged, and a handler for cereal::Exception catches it too.
class StructCerealizationError : public cereal::Exception {
public:
    explicit StructCerealizationError(const cereal::Exception& cause)
        : cereal::Exception(cause)
    {
    }
    explicit StructCerealizationError(const std::string& what)
        : cereal::Exception(what)
    {
    }
    explicit StructCerealizationError(const char* what)
        : cereal::Exception(what)
    {
    }
};

} // namespace calls
