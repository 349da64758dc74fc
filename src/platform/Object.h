#pragma once
// Base of everything that lives in a scene, and the weak handle game code holds to it.
// A handle tests false once its object has really gone (destroys happen at the end of the frame),
// which is what "live" means everywhere in the game.
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace engine {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int GetInstanceID() const { return instanceId_; }
    const std::shared_ptr<int>& LifeToken() const { return life_; }
    // Every handle to it tests false from now on, though its memory is freed a moment later.
    void Expire() { life_.reset(); }

private:
    std::shared_ptr<int> life_;
    int instanceId_;
};

// Raised when game code dereferences a handle whose object has gone. The frame loop catches it per
// hook and logs it, so one broken component never stops the game.
class NullReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Reset(p); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) {
        if (U* p = other.get()) Reset(static_cast<T*>(p));
    }

    void Reset(T* p = nullptr) {
        ptr_ = p;
        if (p) life_ = static_cast<const Object*>(p)->LifeToken();
        else life_.reset();
    }

    T* get() const { return (ptr_ && !life_.expired()) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        T* p = get();
        if (!p) throw NullReferenceError("use of a destroyed or missing object");
        return p;
    }
    T& operator*() const { return *operator->(); }

    // The raw pointer even after death, only for identity (maps, comparisons); never dereference it.
    T* raw() const { return ptr_; }

    template <class U>
    bool operator==(const Ref<U>& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<int> life_;
};

// Cast helper: a handle of a derived type, or an empty handle.
template <class To, class From>
Ref<To> RefCast(const Ref<From>& r) {
    return Ref<To>(dynamic_cast<To*>(r.get()));
}

}  // namespace engine
