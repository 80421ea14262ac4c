#pragma once
// Everything start-up builds once, before the application exists: fixed at build time, read from
// nothing outside the executable.

#include <cstdint>
#include <vector>

#include "shell/src/lib/assets/asset_table.h"
#include "shell/src/lib/bridge/capability_table.h"
#include "shell/src/lib/config/packaged_config.h"

namespace pelmora {

struct ApplicationContext {
    PackagedConfig config;
    CapabilityTable capabilities;
    std::vector<std::uint8_t> windowIcon;  // 32 x 32 RGBA, 4,096 bytes
    AssetTable assets;
};

// Throws std::runtime_error when an embedded value is malformed (a broken build).
ApplicationContext buildApplicationContext(AssetTable assets);

}  // namespace pelmora
