#include "services/MessageBus.h"

#include "platform/Log.h"
#include "platform/Time.h"

#include <exception>
#include <string>

CADENCE_COMPONENT(MessageBus);

MessageBus::MessageBus() { listeners.reserve(kListenerTypesCapacity); }

void MessageBus::Initialize() {
    // Whatever was announced before this point is dropped: the bus promises nothing before it runs.
    normalMSGs = std::deque<Message>();
    isInit = true;
}

void MessageBus::Subscribe(MessageBusType type, MessageHandler handler) {
    auto it = listeners.find(type);
    if (it == listeners.end()) {
        it = listeners.emplace(type, std::vector<MessageHandler>()).first;
        it->second.reserve(kHandlersPerTypeCapacity);
    }
    it->second.push_back(std::move(handler));
}

void MessageBus::Unsubscribe(MessageBusType type, const MessageHandler& handler) {
    auto it = listeners.find(type);
    if (it == listeners.end()) return;
    auto& list = it->second;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == handler) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void MessageBus::SendMessage(const Message& message, bool immidiately) {
    if (immidiately) Dispatch(message);
    else normalMSGs.push_back(message);
}

void MessageBus::Annouce(const Message& message) { Instance()->SendMessage(message, false); }

void MessageBus::AnnouceHighPriorityMessage(const Message& message) { Instance()->Dispatch(message); }

void MessageBus::Dispatch(const Message& message) {
    auto it = listeners.find(message.messageType);
    if (it == listeners.end()) return;
    // Walk by index against the live length: a handler that unsubscribes shifts the list under us, and
    // one that subscribes is called in this same dispatch. Map entries keep their address on rehash.
    auto& list = it->second;
    for (size_t i = 0; i < list.size(); ++i) {
        MessageHandler h = list[i];  // a copy: the handler may remove itself while it runs
        if (h) h(message);
    }
}

void MessageBus::Start() { Initialize(); }

void MessageBus::Update() {
    if (!isInit || normalMSGs.empty()) return;
    lastBreakTime = engine::Time::realtimeSinceStartup();
    while (!normalMSGs.empty() && engine::Time::realtimeSinceStartup() - lastBreakTime < MAX_FRAME_TIME) {
        Message m = std::move(normalMSGs.front());
        normalMSGs.pop_front();
        try {
            Dispatch(m);
        } catch (const std::exception& e) {
            engine::Debug::LogError(std::string("MessageBus: a handler failed: ") + e.what() +
                                    "; the rest of the queue waits for the next frame");
            return;
        } catch (...) {
            engine::Debug::LogError("MessageBus: a handler failed; the rest of the queue waits for the next frame");
            return;
        }
    }
}
