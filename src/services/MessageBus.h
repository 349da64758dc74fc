#pragma once
// In-process publish/subscribe keyed by MessageBusType: immediate dispatch, and a queued dispatch spread
// over frames so that a burst of announcements never costs more than about one frame of real time.
// Main thread only.
#include "data/SingletonComponent.h"

#include <any>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

enum class MessageBusType : int32_t {
    NONE = 0,
    XPChanged = 1,
    DiamondChanged = 2,
    UserLevelChanged = 3,
    SongBought = 4,
    UserInfoUpdated = 5,
    LanguageChanged = 6,
    ComebackFromPushWithExtraData = 7,
    ShowHideTransition = 8,
    ShowHideLoadingIcon = 9,
    ProgressLoading = 10,
    LoadingContentFileFinish = 11,
    IOSSelectMusicSongSuccess = 12,
    IOSSelectMusicSongFailed = 13,
    RefreshIAPData = 14,
};

struct Message {
    MessageBusType messageType = MessageBusType::NONE;
    std::any data;  // may be empty

    Message() = default;
    explicit Message(MessageBusType type) : messageType(type) {}
    Message(MessageBusType type, std::any d) : messageType(type), data(std::move(d)) {}
};

// A subscriber with an identity, so Unsubscribe can find "the same target and function" again.
// A method of an object or a free function compare by what they call; any other callable compares equal
// only to copies of the handler it was made into.
class MessageHandler {
public:
    MessageHandler() = default;

    template <class T>
    MessageHandler(T* target, void (T::*method)(const Message&))
        : target_(target), kind_(typeid(method)), fn_([target, method](const Message& m) { (target->*method)(m); }) {
        static_assert(sizeof(method) <= sizeof(methodBytes_));
        std::memcpy(methodBytes_.data(), &method, sizeof(method));
    }

    MessageHandler(void (*fn)(const Message&)) : kind_(typeid(fn)), fn_(fn) {
        target_ = reinterpret_cast<const void*>(fn);
    }

    template <class F, class = std::enable_if_t<std::is_invocable_v<F&, const Message&> &&
                                                !std::is_convertible_v<F, void (*)(const Message&)> &&
                                                !std::is_same_v<std::decay_t<F>, MessageHandler>>>
    explicit MessageHandler(F callable) : token_(std::make_shared<char>()), fn_(std::move(callable)) {
        target_ = token_.get();
    }

    explicit operator bool() const { return static_cast<bool>(fn_); }
    void operator()(const Message& m) const { fn_(m); }

    bool operator==(const MessageHandler& o) const {
        return target_ == o.target_ && kind_ == o.kind_ && methodBytes_ == o.methodBytes_;
    }

private:
    const void* target_ = nullptr;
    std::type_index kind_ = typeid(void);
    std::array<unsigned char, 32> methodBytes_{};
    std::shared_ptr<char> token_;
    std::function<void(const Message&)> fn_;
};

class MessageBus : public SingletonComponent<MessageBus> {
public:
    static constexpr size_t kListenerTypesCapacity = 50;
    static constexpr size_t kHandlersPerTypeCapacity = 20;
    static constexpr size_t kQueuedCapacity = 25;

    std::unordered_map<MessageBusType, std::vector<MessageHandler>> listeners;
    std::deque<Message> normalMSGs;
    float lastBreakTime = 0;
    static constexpr float MAX_FRAME_TIME = 1.0f / 60.0f;
    bool isInit = false;

    MessageBus();

    // A fresh empty queue, and queued dispatch switched on (also done when the component starts).
    void Initialize();
    void Subscribe(MessageBusType type, MessageHandler handler);
    void Unsubscribe(MessageBusType type, const MessageHandler& handler);
    void SendMessage(const Message& message, bool immidiately);

    static void Annouce(const Message& message);
    static void AnnouceHighPriorityMessage(const Message& message);

    void Start() override;
    void Update() override;

    static void DeclareFields(engine::FieldList<MessageBus>&) {}

private:
    void Dispatch(const Message& message);
};
