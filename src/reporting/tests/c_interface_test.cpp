#include <cstdlib>
#include <sys/wait.h>

#include <boost/filesystem/operations.hpp>
#include <gmock/gmock.h>

#include "reporting_fixture.h"

namespace fs = boost::filesystem;

namespace {

int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CInterface : public TempFolder {};

TEST_F(CInterface, AProgramInCCallsEveryFunction)
{
    EXPECT_EQ(run(std::string(C_INTERFACE_PROGRAM) + " '" + (root() / "data").string() + "'"), 0);
}

// On a full disk a report is not stored and nothing says it is complete.
TEST_F(CInterface, AFullDiskStoresNoReport)
{
    ASSERT_EQ(run("command -v unshare >/dev/null"), 0) << "unshare (util-linux) is needed";
    const fs::path sample = root() / "sample.bin";
    {
        std::string noise(1 << 20, '\0');
        unsigned state = 12345;
        for (char& c : noise) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 16);
        }
        write(sample, noise);
    }
    const fs::path mount = root() / "small";
    fs::create_directories(mount);
    const fs::path output = root() / "out.txt";
    const std::string command = "unshare -Urm sh -c 'mount -t tmpfs -o size=256k tmpfs \"" + mount.string() + "\" && \"" +
        STORE_HELPER + "\" \"" + mount.string() + "\" \"" + sample.string() + "\"' > \"" + output.string() + "\" 2>&1";
    ASSERT_EQ(run(command), 0) << read(output);
    EXPECT_EQ(read(output), "stored=0 committed=0 folders=0\n");
}

} // namespace
