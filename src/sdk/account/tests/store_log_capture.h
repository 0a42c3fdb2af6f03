#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Keeps what is logged while it lives: Qt warnings (the toggles' logs) and the default spdlog
// logger's lines (assertion reports).
class StoreLogCapture {
public:
    StoreLogCapture()
        : m_sink(std::make_shared<Sink>())
        , m_previousLogger(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("store-capture", m_sink);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(std::move(logger));
        current() = this;
        m_previousHandler = qInstallMessageHandler(&StoreLogCapture::handle);
    }
    ~StoreLogCapture()
    {
        qInstallMessageHandler(m_previousHandler);
        current() = nullptr;
        spdlog::set_default_logger(m_previousLogger);
    }
    StoreLogCapture(const StoreLogCapture&) = delete;
    StoreLogCapture& operator=(const StoreLogCapture&) = delete;

    const QStringList& warnings() const { return m_warnings; }
    std::vector<std::string> asserts() const { return m_sink->lines(); }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::vector<std::string> lines()
        {
            std::lock_guard lock(mutex_);
            return m_lines;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            m_lines.emplace_back(msg.payload.data(), msg.payload.size());
        }
        void flush_() override {}

    private:
        std::vector<std::string> m_lines;
    };

    static StoreLogCapture*& current()
    {
        static StoreLogCapture* instance = nullptr;
        return instance;
    }

    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (StoreLogCapture* capture = current(); capture && type == QtWarningMsg) {
            capture->m_warnings.append(message);
        }
    }

    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<spdlog::logger> m_previousLogger;
    QtMessageHandler m_previousHandler = nullptr;
    QStringList m_warnings;
};
