// SPDX-License-Identifier: BSD-2-Clause
// The record of device losses, per adapter.
#include <D3D9Sim/Machine.h>

#include <d3d9.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace sim {
namespace {

// More adapters than any machine file describes; losses of ordinals beyond are ignored.
constexpr unsigned kAdapters = 64;

// Losses are only appended, never removed, so a count taken earlier stays valid as an index:
// entries from that index on are the losses since then. The count duplicates the vector's size so
// that readers can check it without the mutex.
struct AdapterLosses {
    std::atomic<uint64_t> count{0};
    std::mutex mutex;              // guards `reasons`
    std::vector<HRESULT> reasons;  // one per loss, in order
};

// A local static is built on first use, so a call made during another source file's static
// initialization finds the array ready.
std::array<AdapterLosses, kAdapters>& Losses()
{
    static std::array<AdapterLosses, kAdapters> losses;
    return losses;
}

// The loss that D3D9SIM_LOSE_DEVICES_AFTER schedules: after `calls` calls (0: none).
struct ScheduledLoss {
    unsigned long long calls = 0;
    unsigned adapter = 0;
};

ScheduledLoss ReadSchedule()
{
    ScheduledLoss schedule;
    const char* text = std::getenv("D3D9SIM_LOSE_DEVICES_AFTER");
    if (text == nullptr || *text == '\0')
        return schedule;
    char* end = nullptr;
    schedule.calls = std::strtoull(text, &end, 10);
    // "100:1" schedules adapter 1 after 100 calls, "100" leaves adapter 0. Text without a leading
    // number yields 0 calls, which means no schedule.
    if (end != nullptr && *end == ':')
        schedule.adapter = static_cast<unsigned>(std::strtoul(end + 1, nullptr, 10));
    return schedule;
}

const ScheduledLoss schedule = ReadSchedule();
std::atomic<unsigned long long> calls{0};

}  // namespace

void LoseDevices(unsigned adapter, HRESULT reason)
{
    if (adapter >= kAdapters ||
        (reason != D3DERR_DEVICEREMOVED && reason != D3DERR_DEVICEHUNG && reason != D3DERR_DEVICELOST))
        return;
    AdapterLosses& losses = Losses()[adapter];
    std::lock_guard<std::mutex> lock(losses.mutex);
    losses.reasons.push_back(reason);
    // Stored after the push_back, with release order: whoever reads the new count can rely on the
    // reason being there.
    losses.count.store(losses.reasons.size(), std::memory_order_release);
}

namespace detail {

void CountCall()
{
    // fetch_add returns the old value, so the sum is this call's own number. Equality holds for a
    // single call, even with several threads, and the loss happens once.
    if (schedule.calls != 0 && calls.fetch_add(1, std::memory_order_relaxed) + 1 == schedule.calls)
        LoseDevices(schedule.adapter, D3DERR_DEVICEREMOVED);
}

uint64_t LossCount(unsigned adapter)
{
    return adapter < kAdapters ? Losses()[adapter].count.load(std::memory_order_acquire) : 0;
}

HRESULT LossSince(unsigned adapter, uint64_t since)
{
    if (adapter >= kAdapters)
        return S_OK;
    AdapterLosses& losses = Losses()[adapter];
    // An equal count means no loss since the caller recorded `since`; this path takes no lock.
    if (losses.count.load(std::memory_order_acquire) <= since)
        return S_OK;
    // The lock is needed even for reading, because a concurrent push_back may move the vector's
    // storage.
    std::lock_guard<std::mutex> lock(losses.mutex);
    // With `since` 2 and three losses this is the third reason; later losses do not change the
    // answer.
    return losses.reasons[since];
}

}  // namespace detail
}  // namespace sim
