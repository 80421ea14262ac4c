// The run's one counter of asset ids.
#include "artwork/asset_id.h"

#include <atomic>
#include <cstdint>

namespace pelmora {

std::string newAssetId() {
    static std::atomic<std::uint64_t> counter{0};
    return "a" + std::to_string(++counter);
}

}  // namespace pelmora
