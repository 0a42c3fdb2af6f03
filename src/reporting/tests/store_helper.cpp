// Stores one user sample into <folder>/events and prints what reached the disk:
//   stored=<number> committed=<count of "comitted" markers> folders=<count of event folders>
#include <iostream>

#include <boost/filesystem/operations.hpp>

#include "event_store.h"
#include "session_info.h"

namespace fs = boost::filesystem;
using namespace pellix::detail;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " <folder> <sample file>\n";
        return 2;
    }
    const fs::path folder = argv[1];
    session_info info(folder / "info.json");
    info.set_sysinfo("1.0", 1, "device", "vendor", "os");
    event_store store(folder / "events");
    auto report = std::make_unique<event>();
    report->type(event_type::USER_SAMPLE).info(info).sample(argv[2], 1, 2, "tag");
    const std::uint64_t number = store.store(std::move(report));
    int committed = 0;
    int folders = 0;
    for (fs::recursive_directory_iterator it(folder / "events"), end; it != end; ++it) {
        if (it->path().filename() == "comitted") {
            ++committed;
        }
        if (fs::is_directory(it->status())) {
            ++folders;
        }
    }
    std::cout << "stored=" << number << " committed=" << committed << " folders=" << folders << std::endl;
    return 0;
}
