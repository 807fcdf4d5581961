// The record of device losses, per adapter.
#include <D3D9Sim/Machine.h>

#include <d3d9.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace sim {
namespace {

// More adapters than any machine file describes; losses of ordinals beyond are ignored.
constexpr unsigned kAdapters = 64;

struct AdapterLosses {
    std::atomic<uint64_t> count{0};
    std::mutex mutex;              // guards `reasons`
    std::vector<HRESULT> reasons;  // one per loss, in order
};

std::array<AdapterLosses, kAdapters>& Losses()
{
    static std::array<AdapterLosses, kAdapters> losses;
    return losses;
}

}  // namespace

void LoseDevices(unsigned adapter, HRESULT reason)
{
    if (adapter >= kAdapters ||
        (reason != D3DERR_DEVICEREMOVED && reason != D3DERR_DEVICEHUNG && reason != D3DERR_DEVICELOST))
        return;
    AdapterLosses& losses = Losses()[adapter];
    std::lock_guard<std::mutex> lock(losses.mutex);
    losses.reasons.push_back(reason);
    losses.count.store(losses.reasons.size(), std::memory_order_release);
}

namespace detail {

uint64_t LossCount(unsigned adapter)
{
    return adapter < kAdapters ? Losses()[adapter].count.load(std::memory_order_acquire) : 0;
}

HRESULT LossSince(unsigned adapter, uint64_t since)
{
    if (adapter >= kAdapters)
        return S_OK;
    AdapterLosses& losses = Losses()[adapter];
    if (losses.count.load(std::memory_order_acquire) <= since)
        return S_OK;
    std::lock_guard<std::mutex> lock(losses.mutex);
    return losses.reasons[since];
}

}  // namespace detail
}  // namespace sim
