#pragma once

#include <optional>

#include <boost/filesystem/path.hpp>

#include "backend.h"
#include "log_setup.h"

namespace pellix::detail {

// Writes a minidump of the crashing thread from inside the process: fault signals are caught on an
// alternate stack, the dump goes to "<uuid>.dmp.part" in the session's crash folder and is renamed
// to ".dmp", then the signal is raised again so that the process ends by it.
class native_crashclient : public pellix::crashclient {
public:
    native_crashclient();
    ~native_crashclient() override;

    void install(boost::filesystem::path folder) override;
    void uninstall() override;
    bool create_dump() override;
    std::optional<boost::filesystem::path> create_dump_file() override;
    bool supports_dump() override;
    void hardfix_crashclient() override;
    void crashpad_set_handler_path(boost::filesystem::path path) override;

private:
    sdk_logger m_logger;
    boost::filesystem::path m_folder;
    boost::filesystem::path m_handler_path;
};

// Gives the calling thread an alternate signal stack once, so that a stack overflow on it still
// reaches the crash handler.
void ensure_alternate_stack();

} // namespace pellix::detail
