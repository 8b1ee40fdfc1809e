// Lives beside the other log writers so that core/ itself needs only the
// standard library.
#include <spdlog/spdlog.h>

#include "core/version.hpp"

namespace vellora {

void log_build_info() {
    spdlog::default_logger_raw()->log(spdlog::source_loc{}, spdlog::level::info, "{}",
                                      engine_build_info());
}

}  // namespace vellora
