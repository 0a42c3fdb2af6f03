#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gmock/gmock.h>

#include "backend.h"
#include "reporting_fixture.h"
#include "session.h"

namespace fs = boost::filesystem;
using namespace pellix::detail;

namespace {

// A child process that holds what the parent asks for until the parent closes the pipe.
class Child {
public:
    template <typename F>
    explicit Child(F&& work)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            throw std::runtime_error("pipe");
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            work();
            char byte = 1;
            (void)::write(ready[1], &byte, 1);
            (void)::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char byte = 0;
        m_ready = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~Child()
    {
        ::close(m_release);
        ::waitpid(m_pid, nullptr, 0);
    }
    bool ready() const { return m_ready; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_ready = false;
};

fs::path only_session(const fs::path& data)
{
    fs::path found;
    for (fs::directory_iterator it(data), end; it != end; ++it) {
        if (it->path().filename().string().rfind("session-", 0) == 0) {
            found = it->path();
        }
    }
    return found;
}

class Session : public TempFolder {};

TEST_F(Session, ANewSessionHasItsFolderUuidAndRecord)
{
    session current(root(), new_session_t{});
    const std::string uuid = boost::uuids::to_string(current.get_session_uuid());
    EXPECT_EQ(current.get_session_root_path(), root() / ("session-" + uuid));
    EXPECT_EQ(read(current.get_session_root_path() / "uuid"), uuid);
    EXPECT_TRUE(fs::exists(current.get_session_root_path() / "info.json"));
    EXPECT_TRUE(fs::is_directory(current.get_session_root_path() / "events"));
    EXPECT_FALSE(current.is_broken());
    // Nothing is left under the staging name.
    std::size_t entries = 0;
    for (fs::directory_iterator it(root()), end; it != end; ++it) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(Session, AnotherProcessSeesTheRunningSessionInUse)
{
    const fs::path data = root() / "data";
    Child child([&] {
        static session held(data, new_session_t{});
        (void)held;
    });
    ASSERT_TRUE(child.ready());
    const fs::path folder = only_session(data);
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(session::session_folder_in_use(folder));
}

TEST_F(Session, AFolderWithoutLockIsNotInUse)
{
    fs::create_directories(root() / "session-x");
    EXPECT_FALSE(session::session_folder_in_use(root() / "session-x"));
    EXPECT_TRUE(fs::exists(root() / "session-x" / "session.lock"));
}

TEST_F(Session, InitReturnsWhileAnotherProcessHoldsTheUploadLock)
{
    const fs::path data = root() / "data";
    fs::create_directories(data);
    util::touch(data / "upload.lock");
    Child uploader([&] {
        const int fd = ::open((data / "upload.lock").c_str(), O_RDWR);
        struct flock request {};
        request.l_type = F_WRLCK;
        request.l_whence = SEEK_SET;
        ::fcntl(fd, F_SETLKW, &request);
    });
    ASSERT_TRUE(uploader.ready());
    native_backend backend;
    backend.init("key", data);
    EXPECT_TRUE(backend.initialised());
    EXPECT_FALSE(only_session(data).empty());
}

struct Damage {
    const char* name;
    std::function<void(const fs::path& session, const fs::path& data)> apply;
    bool broken;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedFolder : public TempFolder, public ::testing::WithParamInterface<Damage> {};

// A stored folder is outside input: whatever it holds, it opens, and deleting it never reaches
// outside the data folder.
TEST_P(DamagedFolder, OpensAndIsDeletedWithinTheDataFolder)
{
    const fs::path data = root() / "data";
    const fs::path sentinel = root() / "x" / "sentinel";
    write(sentinel, "must survive");
    fs::path folder;
    {
        session finished(data, new_session_t{});
        finished.set_info("1.0", 1, "d", "v", "o");
        folder = finished.get_session_root_path();
        finished.get_crashclient_crashes_path();
    }
    GetParam().apply(folder, data);

    {
        session opened(data, folder, existing_session_t{});
        opened.get_crashclient_crashes_path();
        EXPECT_EQ(opened.is_broken(), GetParam().broken);
        opened.mark_for_deletion();
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(read(sentinel), "must survive");
    EXPECT_TRUE(fs::exists(data));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DamagedFolder,
    ::testing::Values(
        Damage{"intact", [](const fs::path&, const fs::path&) {}, false},
        Damage{"info.json not JSON", [](const fs::path& s, const fs::path&) { TempFolder::write(s / "info.json", "{"); }, true},
        Damage{"info.json truncated to nothing",
               [](const fs::path& s, const fs::path&) { TempFolder::write(s / "info.json", ""); }, true},
        Damage{"mem_mapping not a mapping",
               [](const fs::path& s, const fs::path&) { TempFolder::write(s / "mem_mapping", "[garbage"); }, false},
        Damage{"event_info not JSON",
               [](const fs::path& s, const fs::path&) {
                   TempFolder::write(s / "events" / "event-1" / "event_info", "{\"event_type\":");
               },
               false},
        Damage{"crashpath leaving the data folder",
               [](const fs::path& s, const fs::path&) { TempFolder::write(s / "crashpath", "../x\n"); }, true},
        Damage{
            "crashpath absolute",
            [](const fs::path& s, const fs::path& d) { TempFolder::write(s / "crashpath", d.parent_path().string() + "/x\n"); },
            true},
        Damage{"crashpath naming the data folder's parent by a crash- name",
               [](const fs::path& s, const fs::path&) { TempFolder::write(s / "crashpath", "crash-../../x\n"); }, true},
        Damage{"uuid missing", [](const fs::path& s, const fs::path&) { fs::remove(s / "uuid"); }, true},
        Damage{"uuid not a uuid", [](const fs::path& s, const fs::path&) { TempFolder::write(s / "uuid", "../.."); }, true}));

TEST_F(Session, AnExistingSessionRemovesItsCrashFolderWhenDeleted)
{
    fs::path folder;
    fs::path crashes;
    {
        session finished(root(), new_session_t{});
        finished.set_info("1.0", 1, "d", "v", "o");
        folder = finished.get_session_root_path();
        crashes = finished.get_crashclient_crashes_path();
    }
    ASSERT_TRUE(fs::is_directory(crashes));
    EXPECT_EQ(crashes.parent_path(), root());
    {
        session opened(root(), folder, existing_session_t{});
        EXPECT_FALSE(opened.is_broken());
        EXPECT_GT(opened.start_unixtime(), 0);
        opened.mark_for_deletion();
    }
    EXPECT_FALSE(fs::exists(crashes));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Session, ARunningSessionMarkedForDeletionStays)
{
    fs::path folder;
    {
        session current(root(), new_session_t{});
        folder = current.get_session_root_path();
        current.mark_for_deletion();
    }
    EXPECT_TRUE(fs::exists(folder));
}

TEST_F(Session, ACutMovesTheCrashFolderAndKeepsTheRecord)
{
    native_backend backend;
    backend.init("key", root());
    backend.set_platform_info("1.0", 1, "d", "v", "o");
    backend.set_key("k", "v");
    backend.collect_mapping();
    const auto first = backend.current_session();
    const fs::path crashes = first->get_crashclient_crashes_path();
    EXPECT_FALSE(backend.cut_session()) << "too soon";

    backend.set_clock([start = first->start_time_point()] { return start + std::chrono::seconds(1680); });
    ASSERT_TRUE(backend.cut_session());
    const auto second = backend.current_session();
    EXPECT_NE(second->get_session_uuid(), first->get_session_uuid());
    EXPECT_FALSE(fs::exists(first->get_session_root_path() / "crashpath"));
    EXPECT_EQ(read(second->get_session_root_path() / "crashpath"), crashes.filename().string() + "\n");
    EXPECT_EQ(second->get_crashclient_crashes_path(), crashes);
    EXPECT_EQ(second->info().get_tags(), first->info().get_tags());
    EXPECT_EQ(read(second->get_session_root_path() / "mem_mapping"), read(first->get_session_root_path() / "mem_mapping"));
    // A cut does not rewrite "last_session".
    EXPECT_EQ(read(root() / "last_session"), boost::uuids::to_string(first->get_session_uuid()));
}

TEST_F(Session, InitOnAnUnwritableFolderLeavesTheBackendUninitialised)
{
    write(root() / "file", "");
    native_backend backend;
    EXPECT_ANY_THROW(backend.init("key", root() / "file" / "data"));
    EXPECT_FALSE(backend.initialised());
    backend.init("key", root() / "data");
    EXPECT_TRUE(backend.initialised());
}

TEST_F(Session, DeviceIdIsCreatedOnceAndReadBack)
{
    native_backend backend;
    backend.init("key", root());
    const auto id = backend.get_deviceid();
    EXPECT_EQ(read(root() / "deviceid").size(), 36u);
    EXPECT_EQ(backend.get_deviceid(), id);
}

} // namespace
