// SPDX-License-Identifier: BSD-2-Clause
// The device's bridge: made once, on the first GetConnection, by the bridge's module.
#include <D3D9Core/DeviceD3D9.h>

#include "BridgeLoader.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/locks.hpp>
#include <glog/logging.h>

namespace Tarsil::Proc {

ConnectD3D92OpenGL* DeviceD3D9::GetConnection()
{
    if (ConnectD3D92OpenGL* existing = connection.load(std::memory_order_acquire))
        return existing;
    boost::unique_lock<boost::mutex> lock(connectionMutex);
    if (!connectionPending)
        return AwaitConnection(lock);
    connectionPending = false;

    if (interopPixFmts.empty()) {
        LOG(INFO) << "There is no supported pixel formats to work with NV_DX_interop";
        return nullptr;
    }
    if (!isWddm) {
        LOG(INFO) << "Is not WDDM";
        return nullptr;
    }
    // The module, and with it the OpenGL service, loads here, for the first device that gets
    // this far.
    const BridgeModule* bridge = LoadBridgeModule();
    if (!bridge)
        return nullptr;
    // No task of the service can run before it has started, so none can be waiting for this lock.
    if (!bridge->interopSupported()) {
        LOG(INFO) << "NV_DX_interop unsupported";
        return nullptr;
    }

    // The open runs without the lock. A later caller waits for connectionOpened; one on the
    // OpenGL thread runs the queued task itself first (see AwaitConnection), so a task of the
    // OpenGL thread that asks for the bridge never waits for a task queued behind it.
    connectionOpening = true;
    HANDLE handle = nullptr;
    Tarsil::Ogl::IOglTask* task = nullptr;
    ConnectD3D92OpenGL* created = nullptr;
    try {
        const unsigned int ordinal = adapter;
        if (bridge->isOpenGLThread()) {
            lock.unlock();
            handle = bridge->openDevice(this, ordinal, d3d, device);
        } else {
            // Queued under the lock: whoever sees the pending task finds it queued.
            task = bridge->queueOpenDevice(&handle, this, ordinal, d3d, device);
            connectionTask = task;
            lock.unlock();
            bridge->waitForTask(task);
        }
        lock.lock();
        if (handle) {
            LOG(INFO) << "Connection d3d9 device with OpenGL context successfully created(NV_DX_interop)";
            created = bridge->createBridge(this, handle, d3d, device);
        } else {
            LOG(INFO) << "Can't open d3d9 device with OpenGL context(NV_DX_interop)";
        }
    } catch (...) {
        // The attempt counts all the same: the waiters get no bridge.
        if (!lock.owns_lock())
            lock.lock();
        connectionTask = nullptr;
        connectionOpening = false;
        connectionOpened.notify_all();
        if (task)
            bridge->releaseTask(task);
        throw;
    }
    connection.store(created, std::memory_order_release);
    connectionTask = nullptr;
    connectionOpening = false;
    connectionOpened.notify_all();
    if (task)
        bridge->releaseTask(task);
    return created;
}

ConnectD3D92OpenGL* DeviceD3D9::AwaitConnection(boost::unique_lock<boost::mutex>& lock)
{
    // A pending task means the module is loaded.
    const BridgeModule* bridge = connectionTask ? LoadBridgeModule() : nullptr;
    if (bridge && bridge->isOpenGLThread()) {
        // The first caller waits for this task, which is queued behind the task that runs here:
        // run it now. Its outcome, or its failure, is the first caller's to report.
        Tarsil::Ogl::IOglTask* pending = connectionTask;
        bridge->retainTask(pending);
        lock.unlock();
        try {
            bridge->waitForTask(pending);
        } catch (...) {
        }
        bridge->releaseTask(pending);
        lock.lock();
    }
    connectionOpened.wait(lock, [this] { return !connectionOpening; });
    return connection.load(std::memory_order_acquire);
}

void DeviceD3D9::DestroyConnection()
{
    const boost::lock_guard<boost::mutex> lock(connectionMutex);
    ConnectD3D92OpenGL* existing = connection.load(std::memory_order_acquire);
    if (!existing)
        return;
    connection.store(nullptr, std::memory_order_release);
    // The bridge is closed on the OpenGL thread, and this does not wait for it: the releasing
    // thread cannot know that its release is the device's last, and may hold a lock that a task
    // of the OpenGL thread waits for. The bridge keeps its own references to the Direct3D device
    // and runtime, so they are released only after the interop device has closed.
    //
    // This runs in the device's destructor, which must not throw. When the OpenGL service has
    // already shut down (a device released at process exit), there is no thread left to close
    // the bridge on; its OpenGL objects went with the context, and it is left behind. A bridge
    // exists only when the module has loaded.
    try {
        LoadBridgeModule()->destroyBridge(existing);
    } catch (...) {
    }
}

}  // namespace Tarsil::Proc
