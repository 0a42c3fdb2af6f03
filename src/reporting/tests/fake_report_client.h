#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "net.h"
#include "session_info.h"

// The reporting service as the SDK sees it: records what was sent, answers as scripted.
class FakeReportClient : public pellix::detail::report_client {
public:
    std::function<bool(const std::string& request)> answer = [](const std::string&) { return true; };
    std::vector<std::string> sent;
    std::vector<std::string> crashfree_statuses;

    bool upload_crash(const boost::uuids::uuid&, std::string_view, pellix::detail::util::gzipped_file& payload,
                      const pellix::detail::session_info&, pellix::detail::util::gzipped_file&,
                      const pellix::detail::event_type& type, std::string_view) override
    {
        const std::string request = std::string(type.type()) + "/" + std::string(type.format()) + "/" +
            std::string(type.log_level()) + (payload.exists() ? "" : " without payload");
        sent.push_back(request);
        return answer(request);
    }
    bool report_crashfree(std::string_view, const boost::json::object& record) override
    {
        const std::string status(record.at("sessions").at(0).at("status").as_string());
        crashfree_statuses.push_back(status);
        return answer("crashfree:" + status);
    }
    bool upload_sample(const boost::uuids::uuid&, std::string_view, const pellix::detail::session_info&,
                       pellix::detail::util::gzipped_file&, long, long, std::string_view, std::string_view file_name,
                       std::string_view) override
    {
        const std::string request = "sample:" + std::string(file_name);
        sent.push_back(request);
        return answer(request);
    }
};
