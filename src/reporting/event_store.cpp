#include "event_store.h"

#include <mutex>

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace fs = boost::filesystem;

namespace pellix::detail {

event_store::event_store(const fs::path& folder)
    : m_logger(log_setup::create())
    , m_folder(folder)
{
    try {
        fs::create_directories(m_folder);
    } catch (const std::exception& e) {
        PELLIX_LOG(m_logger, error) << "failed to construct event store @ " << m_folder << " , what: " << e.what();
    }
}

bool event_store::sources_within_cap(event& e)
{
    for (util::gzipped_file* file : {&e.dump_file(), &e.sample_file()}) {
        if (!file->has_source_paths()) {
            continue;
        }
        for (const fs::path& source : file->get_source_paths()) {
            boost::system::error_code ec;
            const auto size = fs::file_size(source, ec);
            if (!ec && size > max_source_bytes) {
                PELLIX_LOG(m_logger, error) << "refusing to store " << source << " of " << size << " bytes";
                return false;
            }
        }
    }
    return true;
}

std::uint64_t event_store::store(std::unique_ptr<event> e)
{
    if (!e) {
        PELLIX_LOG(m_logger, error) << "trying to store nullptr event";
        return 0;
    }
    if (!sources_within_cap(*e)) {
        return 0;
    }
    thread_local boost::uuids::random_generator generator;
    const std::string uuid = boost::uuids::to_string(generator());
    const fs::path folder = m_folder / ("event-" + uuid);
    try {
        if (!fs::create_directories(folder)) {
            PELLIX_LOG(m_logger, error) << "failed to create event dir @ " << folder;
            return 0;
        }
    } catch (const std::exception&) {
        PELLIX_LOG(m_logger, error) << "failed to create event dir @ " << folder;
        return 0;
    }
    e->set_identity(uuid);
    const std::uint64_t number = m_next_id.fetch_add(1);
    e->set_stored_id(number);
    const event_type& kind = e->get_type();
    PELLIX_LOG(m_logger, debug) << "writing event to " << folder << " with tp: " << kind.type() << " / " << kind.format();
    if (const unsigned long linked = e->linked_sample_id(); linked != 0) {
        std::shared_lock lock(m_events_lock);
        auto found = m_sample_links.find(linked);
        if (found != m_sample_links.end()) {
            if (!found->second.empty()) {
                e->set_sample_uuid(found->second);
            }
        } else {
            PELLIX_LOG(m_logger, error) << "can't link event to previous sample with id " << linked
                                        << " - it doesn't exist, ignoring";
        }
    }
    if (!e->persist(folder)) {
        // Not stored: the folder goes, so that no later pass meets a half-written report.
        boost::system::error_code ec;
        fs::remove_all(folder, ec);
        return 0;
    }
    std::unique_lock lock(m_events_lock);
    m_sample_links.emplace(number, e->sample_uuid().value_or(std::string()));
    return number;
}

event_store::upload_eval event_store::upload_all(report_client& client, const boost::uuids::uuid& device,
                                                 std::string_view app_key, session_accessor& session,
                                                 const before_send_callback& before_send, bool is_current)
{
    upload_eval pass(true, false, false);
    for (fs::directory_iterator it(m_folder), end; it != end; ++it) {
        const fs::path folder = it->path();
        if (!fs::is_directory(it->status())) {
            continue;
        }
        // The current session may still be writing this one; it is not read until complete.
        if (is_current && !fs::exists(folder / "comitted")) {
            PELLIX_LOG(m_logger, debug) << "found partially written event, skipping";
            pass.success = false;
            continue;
        }
        std::unique_ptr<event> loaded;
        try {
            loaded = std::make_unique<event>(folder);
        } catch (const std::exception& e) {
            if (fs::exists(folder / "uploaded")) {
                continue; // given up by an earlier pass
            }
            // A folder left by a crash or damaged on disk would otherwise stop every later pass here.
            PELLIX_LOG(m_logger, error) << "giving up unreadable event @ " << folder << " , what: " << e.what();
            util::touch(folder / "uploaded");
            for (const char* name : {"dump.dmp", "log.txt", "stacktrace", "sample"}) {
                util::gzipped_file(util::store_preference::compressed, folder / name).erase();
            }
            pass.success = false;
            continue;
        }
        upload_eval result(false, false, false);
        try {
            result = upload_one(client, device, app_key, *loaded, folder, session, before_send, is_current);
        } catch (const net_exception& x) {
            PELLIX_LOG(m_logger, error) << "upload of " << folder << " failed with " << x.what()
                                        << ", type: " << static_cast<int>(x.type()) << "http code: " << x.http_status_code();
            result = upload_eval(false, loaded->get_type().is_fatal_for_crashfree(), !x.recoverable());
        } catch (const std::exception&) {
            result = upload_eval(false, loaded->get_type().is_fatal_for_crashfree(), true);
        }
        if (result.success || result.drop) {
            util::touch(folder / "uploaded");
            loaded->discard_storage();
            pass.success = pass.success && result.success;
        } else {
            pass.success = false;
        }
        pass.fatal_seen = pass.fatal_seen || result.fatal_seen;
    }
    return upload_eval(pass.success, pass.fatal_seen, false);
}

event_store::upload_eval event_store::upload_one(report_client& client, const boost::uuids::uuid& device,
                                                 std::string_view app_key, event& e, const fs::path& folder,
                                                 session_accessor& session, const before_send_callback& before_send,
                                                 bool is_current)
{
    const event_type& kind = e.get_type();
    const bool fatal = kind.is_fatal_for_crashfree();
    PELLIX_LOG(m_logger, debug) << "event @" << folder << " has type " << kind.type() << " / " << kind.log_level()
                                << ", has log: " << (e.log_file().exists() ? 1 : 0);
    if (fs::exists(folder / "uploaded")) {
        PELLIX_LOG(m_logger, debug) << "already uploaded event found, skipping";
        return upload_eval(true, fatal, false);
    }
    if (is_current && !fs::exists(folder / "comitted")) {
        PELLIX_LOG(m_logger, debug) << "found partially written event, skipping";
        return upload_eval(false, fatal, false);
    }
    {
        native_event_accessor accessor(e);
        if (before_send) {
            before_send(&session, &accessor);
        }
        try {
            e.finalize_for_upload();
        } catch (const std::exception& x) {
            PELLIX_LOG(m_logger, error) << "finalize for upload failed" << x.what();
            throw;
        }
    }
    if (e.discarded()) {
        PELLIX_LOG(m_logger, debug) << "discarding event @ " << folder << " by external command";
        return upload_eval(true, false, false);
    }
    const std::string linked = e.sample_uuid().value_or(std::string());
    switch (kind.id()) {
    case 0:
    case 1:
    case 21: {
        util::gzipped_file& payload = kind == event_type::JSON_NON_FATAL ? e.stacktrace_file() : e.dump_file();
        if (!payload.exists()) {
            PELLIX_LOG(m_logger, error) << "broken event with no payload @ " << folder << " , ignoring.";
            return upload_eval(true, fatal, true);
        }
        session_info record(e.resolve_info().file());
        return upload_eval(client.upload_crash(device, app_key, payload, record, e.log_file(), kind, linked), fatal, false);
    }
    case 10: {
        if (!e.sample_file().exists()) {
            PELLIX_LOG(m_logger, error) << "broken event with no sample_info, ignoring";
            return upload_eval(true, false, false);
        }
        session_info record(e.resolve_info().file());
        return upload_eval(client.upload_sample(device, app_key, record, e.sample_file(), e.sample_attr1().value_or(0),
                                                e.sample_attr2().value_or(0), e.sample_tag().value_or(std::string()),
                                                e.sample_filename().value_or(std::string("file.txt")), linked),
                           false, false);
    }
    default:
        PELLIX_LOG(m_logger, error) << "unhandled event type : " << kind.id();
        return upload_eval(true, false, true);
    }
}

} // namespace pellix::detail
