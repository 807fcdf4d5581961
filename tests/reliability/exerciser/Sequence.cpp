// SPDX-License-Identifier: BSD-2-Clause
#include "Sequence.h"

#include "BridgeSteps.h"
#include <errors/ErrorJudge.h>
#include <sim/SweepPoints.h>
#include "WorkerPool.h"
#include <ogl/OnGL.h>
#include <pictures/LockedMemory.h>

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>
#include <D3D9Sim/Machine.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace exerciser {

namespace {

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::DeviceD3D9;
using Tarsil::Proc::IDataVideo;
using DevicePtr = boost::intrusive_ptr<DeviceD3D9>;
using FramePtr = boost::intrusive_ptr<DataVideoD3D9>;

const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;

// One frame and whether the exerciser holds its lock (the lock may be taken on one thread and
// ended on another).
struct Entry {
    FramePtr frame;
    bool locked = false;
};

// Frames that share one surface: a frame and its clones. Calls on them are serialised by the
// group's mutex, as the library asks of its callers; the mutex is not held between steps.
struct Group {
    std::mutex mutex;
    std::vector<Entry> entries;
};

// The operations that faults are drawn from. FreeLibrary is not among them: a refused one leaves
// a module loaded for good, which would read as a leak at the end of the sequence. Nor are the
// interop's wglDXCloseDeviceNV and wglDXUnregisterObjectNV, for the same reason: the bridge's
// teardown does not look at their answers, and a refused one keeps its object (and the Direct3D
// device it holds) for good.
std::vector<std::string> faultOperations;

class Run {
public:
    explicit Run(uint64_t seed) : seed(seed) {}

    static WorkerPool& Pool()
    {
        static WorkerPool pool(8);
        return pool;
    }

    SequenceResult Go()
    {
        std::mt19937_64 random(seed);
        result.threads = 1 + static_cast<unsigned>(random() % 8);
        std::vector<std::function<void()>> jobs;
        for (unsigned t = 0; t < result.threads; ++t) {
            const uint64_t threadSeed = random();
            const unsigned steps = 20 + static_cast<unsigned>(random() % 40);
            jobs.emplace_back([this, t, threadSeed, steps] { Worker(t, threadSeed, steps); });
        }
        Pool().RunRound(jobs);
        sim::ClearFaults();
        Finish();
        result.steps = steps.load();
        result.errors = errors.load();
        result.faults = faults.load();
        result.losses = losses.load();
        result.transfers = bridge.Transfers();
        result.transfersFailed = bridge.TransfersFailed();
        return result;
    }

private:
    struct Context {
        unsigned thread;
        std::mt19937_64 random;
        std::vector<DevicePtr> devices;
        unsigned step = 0;
        const char* operation = "";
    };

    static unsigned Pick(Context& c, unsigned n) { return static_cast<unsigned>(c.random() % n); }
    static bool Chance(Context& c, unsigned inN) { return Pick(c, inN) == 0; }

    void Violation(const Context& c, const std::string& what)
    {
        std::ostringstream text;
        text << "thread " << c.thread << ", step " << c.step << " (" << c.operation << "): " << what;
        const std::lock_guard<std::mutex> lock(mutex);
        result.violations.push_back(text.str());
    }

    // Runs one call of the library; an error must be one of its documented forms. Answers the
    // error's text when it raised.
    template <class F>
    std::optional<std::string> Raised(Context& c, F&& action, bool padding = false)
    {
        const testsupport::errors::Caught caught = testsupport::errors::Capture(action);
        if (caught.form == testsupport::errors::Form::None)
            return std::nullopt;
        errors.fetch_add(1);
        const std::string judged = testsupport::errors::JudgeError(caught, padding);
        if (!judged.empty())
            Violation(c, judged);
        return caught.message;
    }

    template <class F>
    bool Call(Context& c, F&& action, bool padding = false)
    {
        return !Raised(c, std::forward<F>(action), padding);
    }

    BridgeHooks Hooks(Context& c)
    {
        BridgeHooks hooks;
        hooks.call = [this, &c](const char* operation, const std::function<void()>& action) {
            c.operation = operation;
            return Raised(c, action);
        };
        hooks.violation = [this, &c](const std::string& what) { Violation(c, what); };
        hooks.keptRefusalInjected = [this] { return keptRefusals.load() > 0; };
        // A lost device refuses transfers as a fault does.
        hooks.faultInjected = [this] { return faults.load() > 0 || losses.load() > 0; };
        return hooks;
    }

    void Worker(unsigned thread, uint64_t threadSeed, unsigned stepCount)
    {
        Context c{thread, std::mt19937_64(threadSeed), {}};
        for (c.step = 0; c.step < stepCount; ++c.step) {
            MaybeInjectFault(c);
            MaybeLoseDevices(c);
            Step(c);
            steps.fetch_add(1);
        }
    }

    void MaybeInjectFault(Context& c)
    {
        if (faultOperations.empty() || !Chance(c, 25))
            return;
        static const HRESULT codes[] = {E_FAIL, D3DERR_INVALIDCALL, S_FALSE, S_OK, E_OUTOFMEMORY};
        sim::Fault fault;
        fault.operation = faultOperations[Pick(c, static_cast<unsigned>(faultOperations.size()))];
        fault.nth = 1 + Pick(c, 3);
        fault.hr = codes[Pick(c, 5)];
        fault.lastError = Chance(c, 2) ? ERROR_ACCESS_DENIED : 0;
        if (testsupport::sim::IsKeptRefusal(fault.operation))
            keptRefusals.fetch_add(1);
        faults.fetch_add(1);
        sim::InjectFault(fault);
    }

    // A driver reset now and then: every device of the adapter is lost; devices made afterwards
    // work.
    void MaybeLoseDevices(Context& c)
    {
        if (faultOperations.empty() || !Chance(c, 200))
            return;
        losses.fetch_add(1);
        sim::LoseDevices(Pick(c, 2), Chance(c, 2) ? D3DERR_DEVICEREMOVED : D3DERR_DEVICEHUNG);
    }

    DevicePtr Device(Context& c)
    {
        // A caller that learns of a loss most often lets the device go and opens the adapter
        // again; sometimes it keeps using the lost device, whose calls keep failing.
        for (auto it = c.devices.begin(); it != c.devices.end();) {
            if ((*it)->IsLost() && !Chance(c, 4))
                it = c.devices.erase(it);
            else
                ++it;
        }
        if (c.devices.empty() || Chance(c, 8)) {
            // Adapter 2 does not exist: its open is refused.
            DevicePtr device;
            c.operation = "OpenDeviceD3D9";
            Call(c, [&] { device = Tarsil::Proc::OpenDeviceD3D9(Chance(c, 30) ? 2 : Pick(c, 2)); });
            if (device)
                c.devices.push_back(device);
        }
        if (c.devices.empty())
            return nullptr;
        return c.devices[Pick(c, static_cast<unsigned>(c.devices.size()))];
    }

    std::shared_ptr<Group> AnyGroup(Context& c)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (groups.empty())
            return nullptr;
        return groups[Pick(c, static_cast<unsigned>(groups.size()))];
    }

    void AddGroup(FramePtr frame)
    {
        auto group = std::make_shared<Group>();
        group->entries.push_back({std::move(frame), false});
        const std::lock_guard<std::mutex> lock(mutex);
        groups.push_back(std::move(group));
    }

    // Every error costs the library a symbolised call stack (milliseconds): invalid choices
    // come at a rate that keeps them common without making them the bulk of the run.
    static PixFmt AnyFormat(Context& c)
    {
        static const int formats[] = {23, 28, 121, 26, 25, 27, 120, 2, -1};
        return static_cast<PixFmt>(formats[Chance(c, 5) ? Pick(c, 9) : Pick(c, 4)]);
    }

    static FrameInfo AnySize(Context& c)
    {
        static const FrameInfo sizes[] = {
            {64, 48, 1, 1},     {17, 9, 1, 1}, {1, 1, 1, 1},  {130, 66, 1, 1},    {720, 576, 1, 1},
            {1920, 1080, 1, 1}, {0, 0, 1, 1},  {0, 16, 1, 1}, {100000, 16, 1, 1}, {0xFFFFFFFFu, 2, 1, 1},
        };
        // Mostly small frames: large ones cost memory and time under the sanitizers.
        const unsigned index = Chance(c, 7) ? Pick(c, 10) : Pick(c, 4);
        return sizes[index];
    }

    // Checks that the exerciser's view of the frame's lock agrees with the frame, and that a
    // locked frame's views stay inside the locked memory.
    void CheckEntry(Context& c, const Entry& entry)
    {
        IDataVideo& video = *entry.frame;
        const AVFrame* av = nullptr;
        const testsupport::errors::Caught caught = testsupport::errors::Capture([&] { av = &video.GetFrame(); });
        const bool locked = caught.form == testsupport::errors::Form::None && av->data[0] != nullptr;
        if (locked != entry.locked)
            Violation(c, entry.locked ? "a locked frame without data" : "an unlocked frame with data");
        if (locked) {
            const std::string outside = testsupport::pictures::ViewsOutsideLock(*entry.frame);
            if (!outside.empty())
                Violation(c, "a view outside the lock: " + outside);
        }
    }

    void Step(Context& c)
    {
        switch (Pick(c, 16)) {
            case 0:
                Device(c);
                break;
            case 1:
                if (!c.devices.empty())
                    c.devices.erase(c.devices.begin() + Pick(c, static_cast<unsigned>(c.devices.size())));
                break;
            case 2:
                CreateFrame(c);
                break;
            case 3:
                CreateFrameOnSurface(c);
                break;
            case 4:
                OnFrame(c, [&](Group& group, Entry& entry) { CloneFrame(c, group, entry); });
                break;
            case 5:
                OnFrame(c, [&](Group&, Entry& entry) { LockFrame(c, entry); });
                break;
            case 6:
                OnFrame(c, [&](Group&, Entry& entry) {
                    c.operation = "Unlock";
                    Call(c, [&] { entry.frame->Unlock(); });
                    entry.locked = false;
                });
                break;
            case 7:
                OnFrame(c, [&](Group&, Entry& entry) { TouchPlane(c, entry); });
                break;
            case 8:
                Copy(c);
                break;
            case 9:
                OnFrame(c, [&](Group&, Entry& entry) { Pad(c, entry); });
                break;
            case 10:
                DropFrame(c);
                break;
            case 13:
                if (DevicePtr device = Device(c))
                    bridge.Connect(c.random, device, Hooks(c));
                break;
            case 14:
                if (DevicePtr device = Device(c))
                    bridge.Transfer(c.random, device, Hooks(c));
                break;
            case 15:
                HandOver(c);
                break;
            case 11:
                if (Chance(c, 3))
                    BadInput(c);
                break;
            default:
                c.operation = "adapters";
                if (Chance(c, 2))
                    Call(c, [] { Tarsil::Proc::GetD3D9AdaptersCount(); });
                else
                    Call(c, [] { Tarsil::Proc::GetD3D9AdapterDescriptions(); });
                break;
        }
    }

    template <class F>
    void OnFrame(Context& c, F&& action)
    {
        auto group = AnyGroup(c);
        if (!group)
            return;
        const std::lock_guard<std::mutex> lock(group->mutex);
        if (group->entries.empty())
            return;
        // By index: a clone added by the action may move the entries.
        const size_t index = Pick(c, static_cast<unsigned>(group->entries.size()));
        action(*group, group->entries[index]);
        CheckEntry(c, group->entries[index]);
    }

    void CreateFrame(Context& c)
    {
        DevicePtr device = Device(c);
        if (!device)
            return;
        const PixFmt format = AnyFormat(c);
        const FrameInfo info = AnySize(c);
        FramePtr frame;
        c.operation = "CreateDataVideoD3D9";
        if (Chance(c, 3)) {
            c.operation = "CreateData";
            Call(c, [&] {
                auto data = device->CreateData(format, info);
                frame = static_cast<DataVideoD3D9*>(data.get());
            });
        } else {
            Call(c, [&] { frame = device->CreateDataVideoD3D9(format, info); });
        }
        if (frame)
            AddGroup(std::move(frame));
    }

    void CreateFrameOnSurface(Context& c)
    {
        DevicePtr device = Device(c);
        if (!device)
            return;
        static const D3DFORMAT formats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8B8G8R8, nv12};
        const D3DFORMAT format = formats[Pick(c, 4)];
        const FrameInfo surfaceSize = AnySize(c);
        CComPtr<IDirect3DSurface9> surface;
        c.operation = "surface for a frame";
        if (format == nv12) {
            Call(c, [&] {
                auto surfaces = device->CreateSurfaces(surfaceSize.width, surfaceSize.height, true, nv12, 1);
                surface = surfaces.front();
            });
        } else {
            Call(
                c, [&] { surface = device->CreateRenderTargetSurface(surfaceSize.width, surfaceSize.height, format); });
        }
        if (!surface && !Chance(c, 4))
            return;
        // Often the frame's own size and format, often not: a frame that does not fit is refused.
        const FrameInfo info = Chance(c, 2) ? surfaceSize : AnySize(c);
        const PixFmt pixFmt = Chance(c, 2) ? (format == nv12 ? PixFmt::NV12 : PixFmt::BGR0) : AnyFormat(c);
        FramePtr frame;
        c.operation = "CreateDataVideoD3D9 on a surface";
        Call(c, [&] { frame = device->CreateDataVideoD3D9(pixFmt, info, std::move(surface)); });
        if (frame)
            AddGroup(std::move(frame));
    }

    void CloneFrame(Context& c, Group& group, Entry& entry)
    {
        static const Tarsil::CloneMode modes[] = {
            Tarsil::CloneMode::Shallow, Tarsil::CloneMode::ShallowWritable, Tarsil::CloneMode::Deep};
        boost::intrusive_ptr<IDataVideo> clone;
        c.operation = "Clone";
        Call(c, [&] { clone = static_cast<IDataVideo&>(*entry.frame).Clone(modes[Pick(c, 3)]); });
        if (clone)
            group.entries.push_back({static_cast<DataVideoD3D9*>(clone.get()), false});
    }

    void LockFrame(Context& c, Entry& entry)
    {
        static const unsigned flags[] = {0, D3DLOCK_READONLY, D3DLOCK_DISCARD};
        if (entry.locked && !Chance(c, 4))
            return;
        c.operation = "Lock";
        if (Call(c, [&] { entry.frame->Lock(flags[Pick(c, 3)]); })) {
            if (entry.locked)
                Violation(c, "a second lock succeeded");
            entry.locked = true;
        }
    }

    void TouchPlane(Context& c, Entry& entry)
    {
        if (!entry.locked && !Chance(c, 4))
            LockFrame(c, entry);
        const unsigned char plane = static_cast<unsigned char>(Chance(c, 5) ? Pick(c, 10) : Pick(c, 2));
        IDataVideo& video = *entry.frame;
        c.operation = "GetPlane";
        if (Chance(c, 2)) {
            Tarsil::Proc::Details::PlaneTemplate<0> view;
            if (Call(c, [&] { view = video.GetPlane(plane); }) && !view.empty()) {
                view.row(0)[0] ^= 1;
                view.row(view.rows() - 1)[view.rowBytes() - 1] ^= 1;
            }
        } else {
            Tarsil::Proc::Details::PlaneTemplate<1> view;
            if (Call(c, [&] { view = video.GetPlaneConst(plane); }) && !view.empty()) {
                volatile unsigned char sink = view.row(0)[0];
                sink = view.row(view.rows() - 1)[view.rowBytes() - 1];
                (void)sink;
            }
        }
    }

    void Copy(Context& c)
    {
        auto from = AnyGroup(c);
        auto to = AnyGroup(c);
        if (!from || !to)
            return;
        // Both groups' mutexes, in one order for every thread.
        std::unique_lock<std::mutex> first(from.get() < to.get() ? from->mutex : to->mutex);
        std::unique_lock<std::mutex> second;
        if (from != to)
            second = std::unique_lock<std::mutex>(from.get() < to.get() ? to->mutex : from->mutex);
        if (from->entries.empty() || to->entries.empty())
            return;
        const FramePtr& src = from->entries.front().frame;
        const FramePtr& dst = to->entries.front().frame;
        if (src->GetDevice() != dst->GetDevice())
            return;
        const LONG width = static_cast<LONG>(std::min(src->GetAlignedWidth(), dst->GetAlignedWidth()));
        const LONG height = static_cast<LONG>(std::min(src->GetAlignedHeight(), dst->GetAlignedHeight()));
        RECT rc{0, 0, width, height};
        if (Chance(c, 3))
            rc = RECT{
                static_cast<LONG>(Pick(c, 80)) - 8, static_cast<LONG>(Pick(c, 60)) - 8,
                static_cast<LONG>(Pick(c, 2000)), static_cast<LONG>(Pick(c, 1200))};
        c.operation = "SurfaceCopy";
        Call(c, [&] { src->GetDevice()->SurfaceCopy(rc, src->GetSurface(), dst->GetSurface()); });
    }

    void Pad(Context& c, Entry& entry)
    {
        static const unsigned char colour[4] = {16, 128, 128, 255};
        const FrameInfo& info = entry.frame->GetFrameInfo();
        const auto border = [&](unsigned size) { return Chance(c, 6) ? size : Pick(c, size / 2 + 2); };
        c.operation = "PicturePad";
        Call(
            c,
            [&] {
                static_cast<IDataVideo&>(*entry.frame)
                    .PicturePad(
                        border(info.width), border(info.height), border(info.width), border(info.height), colour);
            },
            true);
        // PicturePad unlocks its own lock; a lock the frame already held makes it fail and stays.
    }

    void DropFrame(Context& c)
    {
        auto group = AnyGroup(c);
        if (!group)
            return;
        bool emptied = false;
        {
            const std::lock_guard<std::mutex> lock(group->mutex);
            if (group->entries.empty())
                return;
            const auto at = group->entries.begin() + Pick(c, static_cast<unsigned>(group->entries.size()));
            // Released here, under the group's mutex: a locked frame unlocks the shared surface.
            group->entries.erase(at);
            // An empty group gains no clone again: only its entries make clones.
            emptied = group->entries.empty();
        }
        if (!emptied)
            return;
        const std::lock_guard<std::mutex> lock(mutex);
        groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
    }

    // Gives one of this thread's devices to the others, or takes one that another thread gave and
    // drops it here: the last reference to a device, and with it the bridge, goes on any thread.
    void HandOver(Context& c)
    {
        // A device dropped here goes under the mutex: its last release waits for nothing.
        const std::lock_guard<std::mutex> lock(mutex);
        if (!c.devices.empty() && (handedOver.empty() || Chance(c, 2))) {
            const auto at = c.devices.begin() + Pick(c, static_cast<unsigned>(c.devices.size()));
            handedOver.push_back(std::move(*at));
            c.devices.erase(at);
        } else if (!handedOver.empty()) {
            const auto at = handedOver.begin() + Pick(c, static_cast<unsigned>(handedOver.size()));
            DevicePtr device = std::move(*at);
            handedOver.erase(at);
            if (Chance(c, 2))
                c.devices.push_back(std::move(device));
            else
                device.reset();
        }
    }

    void BadInput(Context& c)
    {
        DevicePtr device = Device(c);
        if (!device)
            return;
        static const unsigned counts[] = {0, 257, 0xFFFFFFFFu, 100000000u};
        c.operation = "bad input";
        switch (Pick(c, 4)) {
            case 0:
                Call(c, [&] { device->CreateSurfaces(64, 48, true, nv12, counts[Pick(c, 4)]); });
                break;
            case 1:
                Call(c, [&] {
                    device->CreateDataVideoD3D9(PixFmt::NV12, FrameInfo{64, 48, 1, 1}, CComPtr<IDirect3DSurface9>());
                });
                break;
            case 2:
                Call(c, [&] { device->SurfaceCopy(RECT{0, 0, 8, 8}, nullptr, nullptr); });
                break;
            default:
                Call(c, [&] { device->CreateSurfaces(64, 48, false, D3DFMT_UNKNOWN, 1); });
                break;
        }
    }

    // With the faults gone: every frame's lock as the exerciser knows it, then everything
    // released and nothing alive but the process's dxgi.dll.
    void Finish()
    {
        Context c{0, std::mt19937_64(0), {}};
        c.operation = "end of sequence";
        for (auto& group : groups)
            for (Entry& entry : group->entries)
                CheckEntry(c, entry);
        // Whatever was lost, and while frames of lost devices still live: the registry hands out
        // no device known to be lost, and once a device's failure has shown it lost, the next
        // open gives a working one.
        for (unsigned adapter = 0; adapter < 2; ++adapter) {
            for (int attempt = 0; attempt < 2; ++attempt) {
                c.operation = "OpenDeviceD3D9 at the end";
                DevicePtr device;
                if (!Call(c, [&] { device = Tarsil::Proc::OpenDeviceD3D9(adapter); }) || !device)
                    break;
                if (device->IsLost())
                    Violation(c, "the registry handed out a lost device");
                c.operation = "CreateDataVideoD3D9 at the end";
                if (Call(c, [&] { device->CreateDataVideoD3D9(PixFmt::NV12, FrameInfo{64, 48, 1, 1}); }))
                    break;
                if (attempt == 1 || !device->IsLost()) {
                    Violation(c, "the adapter's device does not work at the end");
                    break;
                }
            }
        }
        groups.clear();
        handedOver.clear();
        // The last releases of devices with bridges queued the bridges' closes.
        testsupport::ogl::AwaitQueuedOpenGLTasks();
        const long kept = sim::Live(sim::Object::Module);
        if (sim::LiveTotal() != kept)
            Violation(c, "alive after the sequence: " + sim::LiveReport());
    }

    const uint64_t seed;
    std::mutex mutex;  // guards groups, handedOver and result.violations
    std::vector<std::shared_ptr<Group>> groups;
    std::vector<DevicePtr> handedOver;
    BridgeSteps bridge;
    std::atomic<uint64_t> keptRefusals{0};
    SequenceResult result;
    std::atomic<uint64_t> steps{0};
    std::atomic<uint64_t> errors{0};
    std::atomic<uint64_t> faults{0};
    std::atomic<uint64_t> losses{0};
};

sim::Machine TwoAdapters()
{
    sim::Machine machine = sim::BuiltinMachine();
    machine.adapters.push_back(machine.adapters.front());
    machine.adapters.back().pitchAlignment = 64;
    return machine;
}

}  // namespace

size_t LearnOperations()
{
    sim::Reset();
    sim::SetMachine(TwoAdapters());
    faultOperations.clear();
    for (uint64_t seed = 0; seed < 3; ++seed)
        Run(seed).Go();
    std::set<std::string> names;
    for (const sim::Call& call : sim::Trace())
        if (call.operation != "FreeLibrary" && call.operation != "wglDXCloseDeviceNV" &&
            call.operation != "wglDXUnregisterObjectNV")
            names.insert(call.operation);
    faultOperations.assign(names.begin(), names.end());
    return faultOperations.size();
}

SequenceResult RunSequence(uint64_t seed)
{
    sim::Reset();
    sim::SetMachine(TwoAdapters());
    return Run(seed).Go();
}

}  // namespace exerciser
