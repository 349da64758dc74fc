#include "services/DoOnMainThread.h"

#include "platform/Log.h"

#include <deque>
#include <exception>
#include <mutex>
#include <string>

namespace {
// Created on first use and shared by every thread for the whole process.
struct TaskQueue {
    std::mutex lock;
    std::deque<DoOnMainThread::Task> tasks;
};
TaskQueue& Queue() {
    static TaskQueue q;
    return q;
}
}  // namespace

CADENCE_COMPONENT(DoOnMainThread);

void DoOnMainThread::QueueOnMainThread(Task task) {
    if (!task) return;
    auto& q = Queue();
    std::lock_guard guard(q.lock);
    q.tasks.push_back(std::move(task));
}

size_t DoOnMainThread::PendingCount() {
    auto& q = Queue();
    std::lock_guard guard(q.lock);
    return q.tasks.size();
}

void DoOnMainThread::ClearQueue() {
    auto& q = Queue();
    std::lock_guard guard(q.lock);
    q.tasks.clear();
}

void DoOnMainThread::Awake() {
    // Marked as early as possible: if the object only did this when it starts, a scene load at the end of
    // its first frame would take the queue's drain with it.
    auto* root = transform()->root()->gameObject();
    engine::DontDestroyOnLoad(root);
}

void DoOnMainThread::Update() {
    auto& q = Queue();
    for (;;) {
        Task task;
        {
            std::lock_guard guard(q.lock);
            if (q.tasks.empty()) return;
            task = std::move(q.tasks.front());
            q.tasks.pop_front();
        }
        // Run outside the lock: a task may queue more, and workers must never wait on a running task.
        try {
            task();
        } catch (const std::exception& e) {
            engine::Debug::LogError(std::string("DoOnMainThread: a queued task failed: ") + e.what() +
                                    "; the rest wait for the next frame");
            return;
        } catch (...) {
            engine::Debug::LogError("DoOnMainThread: a queued task failed; the rest wait for the next frame");
            return;
        }
    }
}
