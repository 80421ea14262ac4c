/*
 * Builds the context from values embedded in the executable: the packaged config and capability
 * table are parsed, the window icon is copied only after its size is checked to be 32 × 32 × 4 =
 * 4,096 bytes, and the asset table is kept as given.
 */
#include "shell/src/lib/app/application_context.h"

#include <stdexcept>

#include "shell/src/lib/embedded.h"

namespace pelmora {

ApplicationContext buildApplicationContext(AssetTable assets) {
    ApplicationContext context;
    context.config = parsePackagedConfig(embedded::packagedConfig());
    context.capabilities = parseCapabilityTable(embedded::capabilityTable());
    const auto icon = embedded::windowIconRgba();
    if (icon.size() != 32 * 32 * 4) throw std::runtime_error("the window icon is not 32 x 32 RGBA");
    context.windowIcon.assign(icon.begin(), icon.end());
    context.assets = assets;
    return context;
}

}  // namespace pelmora
