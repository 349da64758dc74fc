#pragma once
// The one hand-over point from worker threads (Firebase continuations) to the main thread. Any thread
// queues a task; the main thread runs everything queued once per frame, including tasks queued while the
// drain is running, so a worker answering mid-drain is not delayed a frame.
#include "data/SingletonComponent.h"

#include <cstddef>
#include <functional>

class DoOnMainThread : public SingletonComponent<DoOnMainThread> {
public:
    using Task = std::function<void()>;

    // Nothing by itself: touching Instance() makes the component, which must happen on the main thread
    // before any worker can queue (start-up calls it first thing).
    void Initial() {}

    // Any thread. The lock is held only to append.
    static void QueueOnMainThread(Task task);

    // Tasks waiting for the next drain (any thread; for tests and diagnostics).
    static size_t PendingCount();
    // Drops every waiting task (between tests; a new run starts with an empty queue).
    static void ClearQueue();

    void Awake() override;
    void Update() override;

    static void DeclareFields(engine::FieldList<DoOnMainThread>&) {}
};
