// The find-or-create services base, the main-thread queue and the message bus: every service and every
// Firebase answer go through these, so a lost task, a task run on the wrong frame or a second service
// object shows up everywhere else.
#include "ServicesFixture.h"

#include "services/AnalyticService.h"
#include "services/MessageBus.h"

#include <thread>

using namespace services_test;

namespace {

// Checks how a service is found or created on access, how DoOnMainThread carries tasks to the main
// thread, and how MessageBus delivers at once or from its queue. Queued work runs only when the
// world steps, so the tests queue first, step, and then compare what ran and in which frame. The
// task queue is set up with Initial() before the stepping, and the bus needs one frame to start
// before it keeps queued messages. Objects already marked for destruction are left out of the name
// counts.
int CountNamed(const std::string& name) {
    int n = 0;
    for (auto& go : engine::World::Get().objects())
        if (go->name == name && !go->destroyPending()) ++n;
    return n;
}

using SingletonTest = ServicesTest;

TEST_F(SingletonTest, TwoAccessesCreateOneNamedObjectAndAPlacedOneIsFound) {
    AnalyticService* a = AnalyticService::Instance();
    AnalyticService* b = AnalyticService::Instance();
    EXPECT_EQ(a, b);
    EXPECT_EQ(CountNamed("[@AnalyticService]"), 1);
    EXPECT_TRUE(AnalyticService::IsInstanceValid());

    // A service someone placed is used as it is, nothing is created.
    auto* go = engine::GameObject::Create("Placed");
    auto* placed = go->AddComponent<IAPService>();
    // The search goes by component type, not by object name: the object is called "Placed" and is
    // still found.
    EXPECT_EQ(IAPService::Instance(), placed);
    EXPECT_EQ(CountNamed("[@IAPService]"), 0);
}

TEST_F(SingletonTest, AfterItsObjectDiesTheNextAccessMakesAFreshOne) {
    AnalyticService* first = AnalyticService::Instance();
    engine::Destroy(first->gameObject());
    Frame();  // destruction happens at the end of the frame
    EXPECT_FALSE(AnalyticService::IsInstanceValid());
    // The old pointer is dead by now, and a new object could even get the same address. The fresh
    // service is therefore checked by validity and by name count, not by comparing it with the
    // first.
    AnalyticService* second = AnalyticService::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(AnalyticService::IsInstanceValid());
    EXPECT_EQ(CountNamed("[@AnalyticService]"), 1);
}

TEST_F(SingletonTest, LowerCaseInstanceIsNoneOutsidePlay) {
    engine::Application::SetPlaying(false);
    // The lower-case accessor gives null outside play and creates nothing, so its callers must be
    // ready for null. The same call creates the bus once play is on.
    EXPECT_EQ(MessageBus::instance(), nullptr);
    EXPECT_EQ(CountNamed("[@MessageBus]"), 0);
    engine::Application::SetPlaying(true);
    EXPECT_NE(MessageBus::instance(), nullptr);
}

// ---- DoOnMainThread ----

using MainThreadQueueTest = ServicesTest;

TEST_F(MainThreadQueueTest, TaskQueuedByAWorkerDuringTheDrainRunsInTheSameFrame) {
    DoOnMainThread::Instance()->Initial();
    std::vector<std::string> ran;
    // No frame has this number, so the comparison below fails if the late task never runs.
    int frameOfLate = -1;
    DoOnMainThread::QueueOnMainThread([&] {
        ran.push_back("first");
        // A worker answers while the main thread is inside the drain.
        std::thread worker([&] {
            DoOnMainThread::QueueOnMainThread([&] {
                ran.push_back("from worker");
                frameOfLate = engine::Time::frameCount;
            });
        });
        // Joining inside the first task guarantees that the second is queued while the drain is
        // still going on. A queue that held its lock while running a task would block the worker,
        // and this join would never return.
        worker.join();
    });
    engine::World::Get().Step(1.0 / 60);
    // Read right after a single step, so equality with the value stored by the late task proves it
    // did not wait for another frame.
    int frame = engine::Time::frameCount;
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "from worker"}));
    EXPECT_EQ(frameOfLate, frame);
    EXPECT_EQ(DoOnMainThread::PendingCount(), 0u);
}

TEST_F(MainThreadQueueTest, ManyWorkersQueueingWhileFramesRunLoseNothing) {
    DoOnMainThread::Instance()->Initial();
    constexpr int kThreads = 4, kEach = 500;
    std::atomic<bool> go{false};
    // A plain int is enough because the tasks that raise it run only inside the drain on the main
    // thread; the workers just queue them.
    int ran = 0;  // main thread only
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) DoOnMainThread::QueueOnMainThread([&ran] { ++ran; });
        });
    // Opens the gate for all four workers together, so their queueing overlaps with the frames
    // below instead of finishing before them.
    go = true;
    for (int f = 0; f < 20; ++f) engine::World::Get().Step(1.0 / 60);
    for (auto& w : workers) w.join();
    // The 20 frames may end before the workers do. After the joins everything is queued, so one
    // last step must bring the count to 4 * 500 = 2000.
    engine::World::Get().Step(1.0 / 60);
    EXPECT_EQ(ran, kThreads * kEach);
}

TEST_F(MainThreadQueueTest, AFailingTaskEndsTheDrainAndTheRestRunNextFrame) {
    DoOnMainThread::Instance()->Initial();
    std::vector<int> ran;
    DoOnMainThread::QueueOnMainThread([&] { ran.push_back(1); });
    DoOnMainThread::QueueOnMainThread([&]() { throw std::runtime_error("boom"); });
    DoOnMainThread::QueueOnMainThread([&] { ran.push_back(3); });
    engine::World::Get().Step(1.0 / 60);
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_GE(Find("boom", static_cast<int>(engine::LogType::Error)), 0);
    // The failing task has to be off the queue before it runs. If it stayed at the front, it would
    // throw again here and 3 would never be reached.
    engine::World::Get().Step(1.0 / 60);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST_F(MainThreadQueueTest, KeepsDrainingAfterASceneLoad) {
    // A builder that accepts any name lets the load succeed without real scene content.
    engine::World::Get().sceneBuilder = [](const std::string&) { return true; };
    engine::World::Get().SetBuildScenes({"Start", "Level"});
    DoOnMainThread::Instance()->Initial();
    Frame();
    engine::SceneManager::LoadScene("Level");
    Frame();
    // The queue's object must outlive the scene change, as nothing would drain the queue without
    // it.
    EXPECT_TRUE(DoOnMainThread::IsInstanceValid());
    bool ran = false;
    DoOnMainThread::QueueOnMainThread([&] { ran = true; });
    Frame();
    EXPECT_TRUE(ran);
}

// ---- MessageBus ----

struct Listener {
    std::vector<std::string>* calls;
    std::string label;
    MessageBus* bus = nullptr;
    bool unsubscribeSelf = false;
    void On(const Message&) {
        calls->push_back(label);
        // A handler is matched by its object and method, so an equal one built on the spot is
        // enough to unsubscribe. This changes the list while the bus is going through it.
        if (unsubscribeSelf) bus->Unsubscribe(MessageBusType::XPChanged, MessageHandler(this, &Listener::On));
    }
};

using MessageBusTest = ServicesTest;

TEST_F(MessageBusTest, AHandlerThatUnsubscribesItselfMakesTheNextOneBeSkipped) {
    MessageBus* bus = MessageBus::Instance();
    std::vector<std::string> calls;
    Listener a{&calls, "a", bus, true}, b{&calls, "b"}, c{&calls, "c"};
    bus->Subscribe(MessageBusType::XPChanged, MessageHandler(&a, &Listener::On));
    bus->Subscribe(MessageBusType::XPChanged, MessageHandler(&b, &Listener::On));
    bus->Subscribe(MessageBusType::XPChanged, MessageHandler(&c, &Listener::On));
    bus->SendMessage(Message(MessageBusType::XPChanged), true);
    // Once a removes itself the list is b, c and delivery goes on at the second place, which is
    // now c. The next message finds b and c in place and reaches both.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
    calls.clear();
    MessageBus::AnnouceHighPriorityMessage(Message(MessageBusType::XPChanged));
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "c"}));
}

TEST_F(MessageBusTest, SubscribedTwiceIsCalledTwiceAndOneUnsubscribeRemovesOne) {
    MessageBus* bus = MessageBus::Instance();
    std::vector<std::string> calls;
    Listener a{&calls, "a"}, other{&calls, "other"};
    bus->Subscribe(MessageBusType::SongBought, MessageHandler(&a, &Listener::On));
    bus->Subscribe(MessageBusType::SongBought, MessageHandler(&a, &Listener::On));
    bus->SendMessage(Message(MessageBusType::SongBought), true);
    EXPECT_EQ(calls.size(), 2u);
    calls.clear();
    // Another object with the same method is not "the same handler".
    bus->Unsubscribe(MessageBusType::SongBought, MessageHandler(&other, &Listener::On));
    bus->Unsubscribe(MessageBusType::SongBought, MessageHandler(&a, &Listener::On));
    bus->SendMessage(Message(MessageBusType::SongBought), true);
    EXPECT_EQ(calls, std::vector<std::string>{"a"});
    // Types nobody listens to, and handlers nobody subscribed, are silent.
    bus->SendMessage(Message(MessageBusType::LanguageChanged, 3), true);
    bus->Unsubscribe(MessageBusType::LanguageChanged, MessageHandler(&a, &Listener::On));
}

TEST_F(MessageBusTest, QueuedDispatchSpendsAboutOneFrameBudgetPerFrame) {
    MessageBus* bus = MessageBus::Instance();
    Frame();  // the bus starts
    std::vector<int> perFrame;
    int dispatched = 0;
    // Each handler takes 5 ms of (injected) real time.
    bus->Subscribe(MessageBusType::ProgressLoading, MessageHandler([&](const Message&) {
                       // The budget is measured on the real-time clock, which the handler moves
                       // itself, so the result does not depend on the machine's speed.
                       clock_ = clock_.load() + 0.005;
                       ++dispatched;
                   }));
    for (int i = 0; i < 100; ++i) MessageBus::Annouce(Message(MessageBusType::ProgressLoading, i));
    // The cap of 200 frames turns a bus that has stopped dispatching into a failed check instead
    // of an endless loop.
    while (dispatched < 100 && perFrame.size() < 200) {
        int before = dispatched;
        engine::World::Get().Step(1.0 / 60);
        perFrame.push_back(dispatched - before);
    }
    EXPECT_EQ(dispatched, 100);
    // After three handlers 15 ms are spent, still below a frame of about 16.7 ms, so a fourth
    // starts and ends at 20 ms. Four per frame makes 100 messages take 25 frames.
    EXPECT_EQ(perFrame.front(), 4);
    EXPECT_EQ(perFrame.size(), 25u);
    for (int n : perFrame) EXPECT_GE(n, 1);
}

TEST_F(MessageBusTest, MessagesAnnouncedBeforeTheBusStartsAreLost) {
    MessageBus* bus = MessageBus::Instance();
    int got = 0;
    bus->Subscribe(MessageBusType::UserInfoUpdated, MessageHandler([&](const Message& m) {
                       // The payload must be exactly an int; any other type makes the cast throw
                       // inside the handler.
                       got += std::any_cast<int>(m.data);
                   }));
    MessageBus::Annouce(Message(MessageBusType::UserInfoUpdated, 1));
    Frame();  // starts: a fresh queue
    Frame();
    // Two frames rule out a message that is merely late. The subscription itself outlives the
    // start, as the message with 10 shows: a kept first message would make the sum 11.
    EXPECT_EQ(got, 0);
    MessageBus::Annouce(Message(MessageBusType::UserInfoUpdated, 10));
    Frame();
    EXPECT_EQ(got, 10);
}

TEST_F(MessageBusTest, AFailingHandlerLeavesTheRestOfTheQueueForTheNextFrame) {
    MessageBus* bus = MessageBus::Instance();
    Frame();
    std::vector<int> seen;
    bus->Subscribe(MessageBusType::RefreshIAPData, MessageHandler([&](const Message& m) {
                       int v = std::any_cast<int>(m.data);
                       seen.push_back(v);
                       if (v == 2) throw std::runtime_error("handler broke");
                   }));
    for (int i = 1; i <= 4; ++i) MessageBus::Annouce(Message(MessageBusType::RefreshIAPData, i));
    Frame();
    // The value is noted before the throw, so 2 appears here. It is not delivered again: the next
    // frame goes on with 3 and 4.
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    Frame();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
