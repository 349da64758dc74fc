#pragma once
// Routines: timed steps written as C++20 coroutines and owned by the component that starts them.
//
//   engine::Routine BattleManager::WaitDisplayResult() {
//       co_await engine::WaitForSeconds(0.5f);   // game time: the global time scale acts on it
//       ScreenManager::setScreen(GAME_SCREEN::EndScreen, false);
//   }
//   StartRoutine("WaitDisplayResult", WaitDisplayResult());
//
// Starting a routine runs it at once up to its first wait. Every wait lasts at least until the next
// frame; routines resume after Update, in the order they were started, and end when their object is
// deactivated or destroyed, or when they are stopped by name.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace engine {

struct RoutineState {
    std::function<bool()> ready;  // the current wait is over (none: as soon as notBeforeFrame is reached)
    int notBeforeFrame = 0;       // the frame the current wait may end in at the earliest
    bool done = false;
    std::exception_ptr error;
};

class Routine {
public:
    struct promise_type {
        std::shared_ptr<RoutineState> state = std::make_shared<RoutineState>();
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            state->done = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception() { state->error = std::current_exception(); }
    };

    Routine() = default;
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_), awaited_(std::move(o.awaited_)) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = o.handle_;
            o.handle_ = {};
            awaited_ = std::move(o.awaited_);
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    std::coroutine_handle<promise_type> Release() {
        auto h = handle_;
        handle_ = {};
        return h;
    }

    // Awaiting a routine inside another starts it beside its parent and waits for it to end; what the
    // awaited routine throws comes out of the co_await.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<promise_type> parent);
    void await_resume();

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    std::coroutine_handle<promise_type> handle_;
    std::shared_ptr<RoutineState> awaited_;
};

// A wait: ready() is asked once per frame from the frame after the wait began.
struct WaitBase {
    std::function<bool()> ready;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};

WaitBase NextFrame();
WaitBase WaitForSeconds(float seconds);          // scaled game time
WaitBase WaitForSecondsRealtime(float seconds);  // real time
WaitBase WaitUntil(std::function<bool()> predicate);
WaitBase WaitWhile(std::function<bool()> predicate);

}  // namespace engine
