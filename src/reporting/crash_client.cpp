#include "crash_client.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace fs = boost::filesystem;

namespace pellix::detail {

namespace {

// Everything the handler touches is made before a crash: no allocation, lock, stdio or exception
// happens in it, only raw system calls on this memory.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr std::size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr std::size_t kAltStackSize = 64 * 1024;
constexpr std::size_t kMaxStackCopy = 64 * 1024;
constexpr std::size_t kMapsBytes = 1024 * 1024;
constexpr std::size_t kMaxModules = 1024;
constexpr std::size_t kMaxPath = 512;

struct module_entry {
    std::uint64_t base;
    std::uint64_t end;
    char path[kMaxPath];
    std::uint8_t build_id[32];
    std::uint32_t build_id_size;
};

struct crash_state {
    int dir_fd = -1;
    char part_name[64] = {};
    char dump_name[64] = {};
    struct sigaction previous[kSignalCount] = {};
    bool installed = false;
    std::atomic<long> owner{0};
    char* maps = nullptr;
    module_entry* modules = nullptr;
    std::uint8_t* stack = nullptr;
};

crash_state g_state;

long raw_tid() { return syscall(SYS_gettid); }

void names_for(const std::string& uuid)
{
    std::snprintf(g_state.part_name, sizeof g_state.part_name, "%s.dmp.part", uuid.c_str());
    std::snprintf(g_state.dump_name, sizeof g_state.dump_name, "%s.dmp", uuid.c_str());
}

void new_names()
{
    thread_local boost::uuids::random_generator generator;
    names_for(boost::uuids::to_string(generator()));
}

// Reads another part of our own memory without faulting on a bad address.
bool safe_read(std::uint64_t address, void* out, std::size_t size)
{
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return process_vm_readv(static_cast<pid_t>(syscall(SYS_getpid)), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

bool write_at(int fd, std::uint64_t offset, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = syscall(SYS_pwrite64, fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

std::uint64_t parse_hex(const char*& p, const char* end)
{
    std::uint64_t value = 0;
    while (p < end) {
        const char c = *p;
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            break;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
        ++p;
    }
    return value;
}

void read_build_id(module_entry& module)
{
    module.build_id_size = 0;
    Elf64_Ehdr header;
    if (!safe_read(module.base, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return;
    }
    std::uint64_t first_load = 0;
    bool have_load = false;
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned i = 0; i < header.e_phnum && i < 64; ++i) {
            Elf64_Phdr ph;
            if (!safe_read(module.base + header.e_phoff + i * sizeof ph, &ph, sizeof ph)) {
                return;
            }
            if (pass == 0) {
                if (ph.p_type == PT_LOAD && !have_load) {
                    first_load = ph.p_vaddr & ~static_cast<std::uint64_t>(0xfff);
                    have_load = true;
                }
                continue;
            }
            if (ph.p_type != PT_NOTE) {
                continue;
            }
            std::uint64_t note = module.base + ph.p_vaddr - first_load;
            const std::uint64_t end = note + ph.p_memsz;
            while (note + sizeof(Elf64_Nhdr) <= end) {
                Elf64_Nhdr nh;
                if (!safe_read(note, &nh, sizeof nh)) {
                    return;
                }
                const std::uint64_t name = note + sizeof nh;
                const std::uint64_t desc = name + ((nh.n_namesz + 3u) & ~3u);
                if (desc + nh.n_descsz > end) {
                    break;
                }
                char owner[4] = {};
                if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 && safe_read(name, owner, 4) &&
                    std::memcmp(owner, "GNU", 4) == 0) {
                    const std::uint32_t size = nh.n_descsz < 32 ? nh.n_descsz : 32;
                    if (safe_read(desc, module.build_id, size)) {
                        module.build_id_size = size;
                    }
                    return;
                }
                note = desc + ((nh.n_descsz + 3u) & ~3u);
            }
        }
    }
}

// The loaded files from /proc/self/maps: one module per file, from its offset-0 mapping to the end
// of its last mapping. Returns the count; `stack_end` gets the end of the mapping holding `sp`.
std::size_t collect_modules(std::uint64_t sp, std::uint64_t& stack_end)
{
    stack_end = 0;
    const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, "/proc/self/maps", O_RDONLY | O_CLOEXEC));
    if (fd < 0) {
        return 0;
    }
    std::size_t used = 0;
    while (used < kMapsBytes - 1) {
        const ssize_t n = syscall(SYS_read, fd, g_state.maps + used, kMapsBytes - 1 - used);
        if (n <= 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    syscall(SYS_close, fd);
    std::size_t count = 0;
    const char* p = g_state.maps;
    const char* end = g_state.maps + used;
    while (p < end) {
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!line_end) {
            line_end = end;
        }
        const std::uint64_t start = parse_hex(p, line_end);
        ++p; // '-'
        const std::uint64_t stop = parse_hex(p, line_end);
        ++p;    // ' '
        p += 5; // permissions and a blank
        const std::uint64_t offset = parse_hex(p, line_end);
        if (sp >= start && sp < stop) {
            stack_end = stop;
        }
        const char* path = static_cast<const char*>(std::memchr(p, '/', static_cast<std::size_t>(line_end - p)));
        if (path) {
            const std::size_t length = static_cast<std::size_t>(line_end - path);
            if (count > 0 && std::strncmp(g_state.modules[count - 1].path, path, length) == 0 &&
                g_state.modules[count - 1].path[length] == '\0') {
                g_state.modules[count - 1].end = stop;
            } else if (offset == 0 && count < kMaxModules && length < kMaxPath) {
                module_entry& module = g_state.modules[count++];
                module.base = start;
                module.end = stop;
                std::memcpy(module.path, path, length);
                module.path[length] = '\0';
            }
        }
        p = line_end + 1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        read_build_id(g_state.modules[i]);
    }
    return count;
}

void put32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, 4); }
void put64(std::uint8_t* at, std::uint64_t value) { std::memcpy(at, &value, 8); }

constexpr std::uint32_t kHeaderSize = 32;
constexpr std::uint32_t kStreams = 4;
constexpr std::uint32_t kSystemInfoRva = 96;
constexpr std::uint32_t kSystemInfoSize = 56;
constexpr std::uint32_t kExceptionRva = kSystemInfoRva + kSystemInfoSize;
constexpr std::uint32_t kExceptionSize = 168;
constexpr std::uint32_t kThreadListRva = kExceptionRva + kExceptionSize;
constexpr std::uint32_t kThreadListSize = 4 + 48;
constexpr std::uint32_t kContextRva = 384;
constexpr std::uint32_t kContextSize = 1232;
constexpr std::uint32_t kStackRva = kContextRva + kContextSize;

// Writes the dump of one thread: system information, the exception, the thread with its context and
// stack, and the loaded modules with their build ids. False when any write failed.
bool write_minidump(int fd, int signal, int code, std::uint64_t fault_address, const ucontext_t& context, long tid)
{
    const greg_t* regs = context.uc_mcontext.gregs;
    const std::uint64_t sp = static_cast<std::uint64_t>(regs[REG_RSP]);
    const std::uint64_t ip = static_cast<std::uint64_t>(regs[REG_RIP]);
    std::uint64_t stack_end = 0;
    const std::size_t modules = collect_modules(sp, stack_end);
    std::size_t stack_size = stack_end > sp ? stack_end - sp : 0;
    if (stack_size > kMaxStackCopy) {
        stack_size = kMaxStackCopy;
    }
    while (stack_size > 0 && !safe_read(sp, g_state.stack, stack_size)) {
        stack_size /= 2;
    }
    const auto module_list_rva = static_cast<std::uint32_t>(kStackRva + stack_size);
    const std::uint32_t module_list_size = 4 + static_cast<std::uint32_t>(modules) * 108;

    std::uint8_t block[kContextRva] = {};
    put32(block, 0x504d444d); // "MDMP"
    put32(block + 4, 0xa793);
    put32(block + 8, kStreams);
    put32(block + 12, kHeaderSize);
    const std::uint32_t streams[kStreams][3] = {{7, kSystemInfoSize, kSystemInfoRva},
                                                {6, kExceptionSize, kExceptionRva},
                                                {3, kThreadListSize, kThreadListRva},
                                                {4, module_list_size, module_list_rva}};
    for (std::uint32_t i = 0; i < kStreams; ++i) {
        put32(block + kHeaderSize + i * 12, streams[i][0]);
        put32(block + kHeaderSize + i * 12 + 4, streams[i][1]);
        put32(block + kHeaderSize + i * 12 + 8, streams[i][2]);
    }
    std::uint8_t* system = block + kSystemInfoRva;
    system[0] = 9; // AMD64
    system[6] = static_cast<std::uint8_t>(sysconf(_SC_NPROCESSORS_ONLN));
    put32(system + 20, 0x8201); // Linux
    std::uint8_t* exception = block + kExceptionRva;
    put32(exception, static_cast<std::uint32_t>(tid));
    put32(exception + 8, static_cast<std::uint32_t>(signal));
    put32(exception + 12, static_cast<std::uint32_t>(code));
    put64(exception + 24, fault_address);
    put32(exception + 160, kContextSize);
    put32(exception + 164, kContextRva);
    std::uint8_t* threads = block + kThreadListRva;
    put32(threads, 1);
    put32(threads + 4, static_cast<std::uint32_t>(tid));
    put64(threads + 4 + 24, sp);
    put32(threads + 4 + 32, static_cast<std::uint32_t>(stack_size));
    put32(threads + 4 + 36, kStackRva);
    put32(threads + 4 + 40, kContextSize);
    put32(threads + 4 + 44, kContextRva);
    if (!write_at(fd, 0, block, sizeof block)) {
        return false;
    }

    std::uint8_t cpu[kContextSize] = {};
    put32(cpu + 48, 0x100003); // AMD64 control and integer registers
    const int order[] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                         REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
    for (int i = 0; i < 16; ++i) {
        put64(cpu + 120 + i * 8, static_cast<std::uint64_t>(regs[order[i]]));
    }
    put64(cpu + 248, ip);
    put32(cpu + 68, static_cast<std::uint32_t>(regs[REG_EFL]));
    if (!write_at(fd, kContextRva, cpu, sizeof cpu) || !write_at(fd, kStackRva, g_state.stack, stack_size)) {
        return false;
    }

    std::uint8_t count[4];
    put32(count, static_cast<std::uint32_t>(modules));
    if (!write_at(fd, module_list_rva, count, 4)) {
        return false;
    }
    std::uint64_t extra = module_list_rva + module_list_size;
    for (std::size_t i = 0; i < modules; ++i) {
        const module_entry& module = g_state.modules[i];
        const std::size_t length = std::strlen(module.path);
        // The name as a length-prefixed UTF-16 string, then the build id record ("BpEL").
        std::uint8_t name[4 + 2 * kMaxPath + 2] = {};
        put32(name, static_cast<std::uint32_t>(length * 2));
        for (std::size_t c = 0; c < length; ++c) {
            name[4 + 2 * c] = static_cast<std::uint8_t>(module.path[c]);
        }
        const auto name_rva = static_cast<std::uint32_t>(extra);
        const std::size_t name_size = 4 + 2 * length + 2;
        std::uint8_t cv[4 + 32];
        put32(cv, 0x4270454c);
        std::memcpy(cv + 4, module.build_id, module.build_id_size);
        const auto cv_rva = static_cast<std::uint32_t>(extra + name_size);
        const std::uint32_t cv_size = 4 + module.build_id_size;
        std::uint8_t record[108] = {};
        put64(record, module.base);
        put32(record + 8, static_cast<std::uint32_t>(module.end - module.base));
        put32(record + 20, name_rva);
        put32(record + 76, cv_size);
        put32(record + 80, cv_rva);
        if (!write_at(fd, module_list_rva + 4 + i * 108, record, sizeof record) || !write_at(fd, name_rva, name, name_size) ||
            !write_at(fd, cv_rva, cv, cv_size)) {
            return false;
        }
        extra = cv_rva + cv_size;
    }
    return true;
}

// Writes "<uuid>.dmp.part" and renames it; a failed dump leaves nothing behind.
bool dump_to_folder(int signal, int code, std::uint64_t fault_address, const ucontext_t& context, long tid)
{
    // A file-size limit must fail the write, not end the process by another signal.
    struct sigaction ignore {};
    struct sigaction previous_xfsz {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous_xfsz);
    const int fd =
        static_cast<int>(syscall(SYS_openat, g_state.dir_fd, g_state.part_name, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600));
    bool written = false;
    if (fd >= 0) {
        written = write_minidump(fd, signal, code, fault_address, context, tid);
        written = syscall(SYS_close, fd) == 0 && written;
        if (written) {
            written = syscall(SYS_renameat, g_state.dir_fd, g_state.part_name, g_state.dir_fd, g_state.dump_name) == 0;
        }
        if (!written) {
            syscall(SYS_unlinkat, g_state.dir_fd, g_state.part_name, 0);
        }
    }
    sigaction(SIGXFSZ, &previous_xfsz, nullptr);
    return written;
}

int slot_of(int signal)
{
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == signal) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void take_default_action(int signal, long tid)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    syscall(SYS_tgkill, syscall(SYS_getpid), tid, signal);
}

void on_crash(int signal, siginfo_t* info, void* raw_context)
{
    const long tid = raw_tid();
    long expected = 0;
    if (!g_state.owner.compare_exchange_strong(expected, tid)) {
        if (expected == tid) {
            take_default_action(signal, tid); // a fault inside the handler itself
            return;
        }
        // Another thread is writing its dump and will end the process.
        for (;;) {
            const timespec pause{0, 10000000};
            syscall(SYS_nanosleep, &pause, nullptr);
        }
    }
    if (g_state.dir_fd >= 0) {
        const auto* context = static_cast<const ucontext_t*>(raw_context);
        dump_to_folder(signal, info ? info->si_code : 0, info ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0, *context,
                       tid);
    }
    // Hand the signal back to whoever had it, and raise it again on this thread.
    const int slot = slot_of(signal);
    if (slot < 0 || g_state.previous[slot].sa_handler == SIG_IGN) {
        take_default_action(signal, tid);
        return;
    }
    sigaction(signal, &g_state.previous[slot], nullptr);
    syscall(SYS_tgkill, syscall(SYS_getpid), tid, signal);
}

void set_actions()
{
    struct sigaction action {};
    action.sa_sigaction = &on_crash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        sigaction(kSignals[i], nullptr, &current);
        if (current.sa_sigaction != &on_crash) {
            sigaction(kSignals[i], &action, &g_state.previous[i]);
        }
    }
}

struct alternate_stack {
    void* memory = nullptr;
    ~alternate_stack()
    {
        if (memory) {
            stack_t none{};
            none.ss_flags = SS_DISABLE;
            sigaltstack(&none, nullptr);
            munmap(memory, kAltStackSize);
        }
    }
};

} // namespace

void ensure_alternate_stack()
{
    thread_local alternate_stack stack;
    if (stack.memory) {
        return;
    }
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_sp) {
        return; // the host gave the thread one
    }
    void* memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return;
    }
    stack_t alt{};
    alt.ss_sp = memory;
    alt.ss_size = kAltStackSize;
    if (sigaltstack(&alt, nullptr) == 0) {
        stack.memory = memory;
    } else {
        munmap(memory, kAltStackSize);
    }
}

native_crashclient::native_crashclient()
    : m_logger(log_setup::create())
{
}

native_crashclient::~native_crashclient() = default;

void native_crashclient::install(fs::path folder)
{
    if (g_state.installed) {
        PELLIX_LOG(m_logger, error) << "trying to install a handler with one already installed, ignoring.";
        return;
    }
    if (folder.empty()) {
        PELLIX_LOG(m_logger, error) << "no crash folder, not installing the crash handler";
        return;
    }
    fs::create_directories(folder);
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        PELLIX_LOG(m_logger, error) << "can't open crash folder @ " << folder << ", not installing the crash handler";
        return;
    }
    auto reserve = [](std::size_t bytes) {
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return memory == MAP_FAILED ? nullptr : memory;
    };
    g_state.maps = static_cast<char*>(reserve(kMapsBytes));
    g_state.modules = static_cast<module_entry*>(reserve(sizeof(module_entry) * kMaxModules));
    g_state.stack = static_cast<std::uint8_t*>(reserve(kMaxStackCopy));
    if (!g_state.maps || !g_state.modules || !g_state.stack) {
        ::close(dir_fd);
        PELLIX_LOG(m_logger, error) << "can't reserve memory for the crash handler";
        return;
    }
    new_names();
    g_state.dir_fd = dir_fd;
    m_folder = folder;
    ensure_alternate_stack();
    set_actions();
    g_state.installed = true;
    PELLIX_LOG(m_logger, debug) << "crash handler installed, dumps go to " << folder;
}

void native_crashclient::uninstall()
{
    if (!g_state.installed) {
        return;
    }
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kSignals[i], &g_state.previous[i], nullptr);
    }
    g_state.installed = false;
}

std::optional<fs::path> native_crashclient::create_dump_file()
{
    if (!g_state.installed) {
        return std::nullopt;
    }
    ucontext_t context;
    getcontext(&context);
    const long tid = raw_tid();
    long expected = 0;
    if (!g_state.owner.compare_exchange_strong(expected, tid)) {
        return std::nullopt; // a crash is being written
    }
    const fs::path dump = m_folder / g_state.dump_name;
    const bool written = dump_to_folder(0, 0, static_cast<std::uint64_t>(context.uc_mcontext.gregs[REG_RIP]), context, tid);
    new_names();
    g_state.owner.store(0);
    if (!written) {
        PELLIX_LOG(m_logger, error) << "failed to write a dump to " << m_folder;
        return std::nullopt;
    }
    return dump;
}

bool native_crashclient::create_dump() { return create_dump_file().has_value(); }

bool native_crashclient::supports_dump() { return g_state.installed; }

void native_crashclient::hardfix_crashclient()
{
    // A host library may have put its own actions in place; ours go back on top of them.
    if (g_state.installed) {
        set_actions();
    }
}

void native_crashclient::crashpad_set_handler_path(fs::path path)
{
    // Dumps are written in process; the path is only remembered for hosts that ask about it.
    boost::system::error_code ec;
    if (fs::exists(path, ec)) {
        PELLIX_LOG(m_logger, debug) << "using handler at " << path;
        m_handler_path = std::move(path);
    } else {
        PELLIX_LOG(m_logger, error) << "handler at " << path << " doesn't seem to exist, ignoring";
    }
}

} // namespace pellix::detail
