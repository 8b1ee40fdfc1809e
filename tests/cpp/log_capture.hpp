/*
 * Diverts spdlog's default logger into a string stream for the life of an object, so that a test
 * can compare the text logged.
 */
#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

namespace vellora::test {

// Replaces the default logger while alive; each record becomes "level|message\n".
class LogCapture {
public:
    LogCapture() : previous(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream);
        auto logger = std::make_shared<spdlog::logger>("capture", sink);
        logger->set_pattern("%l|%v");
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous); }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return stream.str(); }

private:
    // The sink writes to this stream by reference. The destructor puts the previous logger back
    // before the stream goes, so later records do not reach a dead stream.
    std::ostringstream stream;
    std::shared_ptr<spdlog::logger> previous;
};

}  // namespace vellora::test
