#pragma once
// A class-wide event of the services: any number of handlers, each removed again by the id Add gave.
// Main thread only (Firebase answers reach it through DoOnMainThread).
#include <functional>
#include <map>

template <class... Args>
class ServiceEvent {
public:
    using Handler = std::function<void(Args...)>;

    int Add(Handler h) {
        int id = nextId_++;
        handlers_[id] = std::move(h);
        return id;
    }
    void Remove(int id) { handlers_.erase(id); }
    bool HasSubscribers() const { return !handlers_.empty(); }
    size_t size() const { return handlers_.size(); }
    void Clear() { handlers_.clear(); }

    // In subscription order; a handler added or removed while raising takes effect from the next raise.
    void Raise(Args... args) const {
        auto copy = handlers_;
        for (auto& [id, h] : copy)
            if (h) h(args...);
    }

private:
    std::map<int, Handler> handlers_;
    int nextId_ = 1;
};
