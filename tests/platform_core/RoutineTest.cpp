// Routines drive countdowns, reward effects and screen changes; a wait that runs at the wrong speed or a
// routine that outlives its object is a visible fault (or a crash on a freed component).
#include "CoreFixture.h"

#include "platform/Routine.h"

using namespace core_test;
using engine::GameObject;
using engine::Routine;
using Seq = std::vector<std::string>;

namespace {

// Its routines are member coroutines, so their suspended frames hold this and use the fields after
// each wait; they must not be resumed once the component is gone.
class Runner : public engine::Component {
public:
    // Update and the routines write to the same list, which is what lets the tests check their
    // order within a frame.
    std::vector<std::string> log;
    int steps = 0;
    bool flag = false;

    void Update() override { log.push_back("Update"); }

    // Counts before it waits, so starting it adds 1 at once and each later frame adds 1 more. It
    // has no end of its own and runs until something stops it.
    Routine Counter() {
        for (;;) {
            ++steps;
            co_await engine::NextFrame();
        }
    }
    Routine Marks() {
        log.push_back("first step");
        co_await engine::NextFrame();
        log.push_back("second step");
        // The condition reads the field through this each time it is tested, so a test can set
        // flag between frames to release the wait.
        co_await engine::WaitUntil([this] { return flag; });
        log.push_back("after flag");
    }
    Routine WaitScaled(float s) {
        co_await engine::WaitForSeconds(s);
        log.push_back("waited");
    }
    Routine WaitReal(float s) {
        co_await engine::WaitForSecondsRealtime(s);
        log.push_back("waited real");
    }
    // With frames at 0 the loop is skipped and the routine ends without ever suspending, a case
    // the awaiting parent must handle too.
    Routine Child(int frames) {
        log.push_back("child begins");
        for (int i = 0; i < frames; ++i) {
            co_await engine::NextFrame();
            log.push_back("child step");
        }
        log.push_back("child ends");
    }
    Routine Parent() {
        log.push_back("parent begins");
        co_await Child(2);
        log.push_back("parent resumes");
        co_await Child(0);
        log.push_back("parent ends");
    }
    // Waits first, so the exception is raised during a later frame and not inside StartRoutine.
    Routine ThrowsLater() {
        co_await engine::NextFrame();
        throw std::runtime_error("routine failed");
    }
    Routine AwaitsAThrower() {
        co_await ThrowsLater();
        log.push_back("parent went on");
    }
    Routine ThrowsAtOnce() {
        throw std::runtime_error("failed at once");
        // Never reached, but its presence makes this function a coroutine. Without it the call
        // itself would throw, before StartRoutine had a routine to run.
        co_return;
    }
};

// Tests the condition before each step, so it returns 0 if already done. A condition that never
// holds gives back limit, which then fails the caller's frame count instead of hanging.
int FramesUntil(const std::function<bool()>& done, const std::function<void()>& step, int limit = 10000) {
    int n = 0;
    while (!done() && n < limit) {
        step();
        ++n;
    }
    return n;
}

}  // namespace

class RoutineTest : public CoreTest {
protected:
    Runner* NewRunner(const char* name = "R") { return GameObject::Create(name)->AddComponent<Runner>(); }
};

TEST_F(RoutineTest, FirstStepRunsInsideStartAndLaterStepsAfterUpdate) {
    Runner* r = NewRunner();
    r->StartRoutine("Marks", r->Marks());
    EXPECT_EQ(r->log, (Seq{"first step"}));
    EXPECT_TRUE(r->IsRoutineRunning("Marks"));
    Step();
    EXPECT_EQ(r->log, (Seq{"first step", "Update", "second step"}));
    Step();
    Step();
    r->flag = true;
    Step();
    // Two frames pass with flag false and log just Update. In the fourth frame Update still comes
    // first, then the wait sees the flag and the routine finishes.
    EXPECT_EQ(r->log, (Seq{"first step", "Update", "second step", "Update", "Update", "Update", "after flag"}));
    EXPECT_FALSE(r->IsRoutineRunning("Marks"));
}

TEST_F(RoutineTest, ScaledWaitFollowsTimeScaleAndRealTimeWaitDoesNot) {
    engine::Time::SetTimeScale(0.5f, "test");
    Runner* r = NewRunner();
    r->StartRoutine(r->WaitScaled(1.0f));
    // Looking at the last entry works because routines run after Update in a frame. Each step adds
    // 1/60 × 0.5 = 1/120 s of game time, so 1 s takes about 120 steps; the tolerance of 1 absorbs
    // rounding.
    int frames = FramesUntil([&] { return !r->log.empty() && r->log.back() == "waited"; }, [&] { Step(1.0 / 60); });
    EXPECT_NEAR(frames, 120, 1) << "1 s of game time at half speed takes 2 s of 60 Hz frames";

    r->log.clear();
    engine::Time::SetTimeScale(0, "test");
    r->StartRoutine(r->WaitReal(0.5f));
    frames = FramesUntil([&] { return !r->log.empty() && r->log.back() == "waited real"; }, [&] { Step(1.0 / 60); });
    EXPECT_NEAR(frames, 30, 1) << "a real-time wait ignores a paused game";

    // A scaled wait never ends while the game is paused.
    auto waited = [&] { return std::count(r->log.begin(), r->log.end(), "waited"); };
    r->log.clear();
    r->StartRoutine(r->WaitScaled(0.1f));
    for (int i = 0; i < 100; ++i) Step();
    EXPECT_EQ(waited(), 0);
    // Even a zero wait lasts until the next frame.
    engine::Time::SetTimeScale(1, "test");
    // The 0.1 s wait from above is still pending now that time moves again. The count of 1 below
    // therefore needs the default step to stay under 0.1 s of game time, or both waits would end
    // together.
    r->StartRoutine(r->WaitScaled(0));
    EXPECT_EQ(waited(), 0);
    Step();
    EXPECT_EQ(waited(), 1);
}

TEST_F(RoutineTest, NamedStopStopsOnlyThatName) {
    Runner* r = NewRunner();
    Runner* other = NewRunner("Other");
    r->StartRoutine("Count", r->Counter());
    other->StartRoutine("Count", other->Counter());
    r->StartRoutine("Marks", r->Marks());
    Step();
    // One count comes from inside StartRoutine and one from the frame.
    EXPECT_EQ(r->steps, 2);
    r->StopRoutine("Count");
    EXPECT_FALSE(r->IsRoutineRunning("Count"));
    EXPECT_TRUE(r->IsRoutineRunning("Marks"));
    Step();
    Step();
    EXPECT_EQ(r->steps, 2);
    // One count at the start plus three frames; the stop on r after the first frame did not reach
    // this object.
    EXPECT_EQ(other->steps, 4) << "another object's routine of the same name goes on";
    r->StopRoutine("NoSuchName");  // harmless
    r->StartRoutine("Count", r->Counter());
    EXPECT_EQ(r->steps, 3) << "a stopped name can be started again";
    r->StopAllRoutines();
    EXPECT_FALSE(r->IsRoutineRunning("Marks"));
    Step();
    EXPECT_EQ(r->steps, 3);
}

TEST_F(RoutineTest, DeactivationAndDestructionStopRoutines) {
    Runner* r = NewRunner();
    r->StartRoutine("Count", r->Counter());
    Step();
    r->gameObject()->SetActive(false);
    EXPECT_FALSE(r->IsRoutineRunning("Count"));
    Step();
    r->gameObject()->SetActive(true);
    Step();
    // Still the count from the start and the single active frame, although two more frames have
    // run since.
    EXPECT_EQ(r->steps, 2) << "reactivation does not bring a stopped routine back";

    // Starting on an inactive object is refused with an error.
    r->gameObject()->SetActive(false);
    // The call to Counter creates the routine without running its body. The count staying at 2
    // depends on that: the body must not begin until StartRoutine accepts it.
    r->StartRoutine("Count", r->Counter());
    EXPECT_EQ(r->steps, 2);
    EXPECT_TRUE(ErrorContains("Count", "inactive")) << AllErrors();
    r->gameObject()->SetActive(true);

    // A routine whose object is destroyed never touches it again (its frame holds `this`).
    Runner* doomed = NewRunner("Doomed");
    doomed->StartRoutine("Count", doomed->Counter());
    int* steps = &doomed->steps;
    (void)steps;
    engine::Destroy(doomed->gameObject());
    for (int i = 0; i < 5; ++i) Step();
    // Looked up by name because the doomed pointer must not be used once a Step has carried out
    // the destroy.
    EXPECT_EQ(engine::World::Get().Find("Doomed"), nullptr);

    // Disabling only the component leaves its routines running.
    r->StartRoutine("Count", r->Counter());
    // Read after StartRoutine, so the count made by the immediate first step is not mistaken for
    // the one expected from the frame.
    int before = r->steps;
    r->SetEnabled(false);
    Step();
    EXPECT_EQ(r->steps, before + 1);
}

TEST_F(RoutineTest, AwaitingARoutineWaitsForItToEnd) {
    Runner* r = NewRunner();
    r->StartRoutine("Parent", r->Parent());
    EXPECT_EQ(r->log, (Seq{"parent begins", "child begins"}));
    for (int i = 0; i < 5; ++i) Step();
    Seq expect{"parent begins", "child begins", "Update", "child step", "Update", "child step", "child ends"};
    // Compares just the opening entries, cut to the shorter length so that a short log fails the
    // comparison instead of being read past its end. Later entries are checked by position, which
    // leaves room for Update entries between them.
    Seq got(r->log.begin(), r->log.begin() + std::min(r->log.size(), expect.size()));
    EXPECT_EQ(got, expect);
    // An entry that is absent gives the log's size, so a missing "parent resumes" fails the second
    // comparison below.
    auto pos = [&](const std::string& s) { return std::find(r->log.begin(), r->log.end(), s) - r->log.begin(); };
    EXPECT_LT(pos("child ends"), pos("parent resumes"));
    EXPECT_LT(pos("parent resumes"), pos("parent ends"));
    // One from Child(2) and one from Child(0), which proves the parent got past its first wait.
    EXPECT_EQ(std::count(r->log.begin(), r->log.end(), "child begins"), 2);
    EXPECT_FALSE(r->IsRoutineRunning("Parent"));

    // Stopping the parent by name stops the routine it is waiting on too.
    r->log.clear();
    r->StartRoutine("Parent", r->Parent());
    // The parent is suspended inside Child(2) here, before any frame has run, so even one "child
    // step" would mean the child outlived it.
    r->StopRoutine("Parent");
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(std::count(r->log.begin(), r->log.end(), "child step"), 0) << ::testing::PrintToString(r->log);
}

TEST_F(RoutineTest, ExceptionsAreLoggedAndEndTheRoutine) {
    Runner* r = NewRunner();
    r->StartRoutine("Late", r->ThrowsLater());
    // The exception is raised while StartRoutine runs the first step, yet it is logged there and
    // does not reach the caller.
    r->StartRoutine("Now", r->ThrowsAtOnce());
    EXPECT_TRUE(ErrorContains("Now", "failed at once")) << AllErrors();
    EXPECT_FALSE(r->IsRoutineRunning("Now"));
    r->StartRoutine("Count", r->Counter());
    Step();
    EXPECT_TRUE(ErrorContains("Late", "routine failed")) << AllErrors();
    EXPECT_FALSE(r->IsRoutineRunning("Late"));
    Step();
    // One at the start and two frames, including the frame in which Late failed.
    EXPECT_EQ(r->steps, 3) << "other routines go on";
    EXPECT_TRUE(r->IsRoutineRunning("Count"));

    // A failure inside an awaited routine ends the routine awaiting it, logged once.
    errors_.clear();
    r->StartRoutine("Outer", r->AwaitsAThrower());
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(errors_.size(), 1u) << AllErrors();
    // The error carries the name given to StartRoutine, not that of the inner routine that threw.
    EXPECT_TRUE(ErrorContains("Outer", "routine failed")) << AllErrors();
    EXPECT_TRUE(r->log.empty() || std::count(r->log.begin(), r->log.end(), "parent went on") == 0);
    EXPECT_FALSE(r->IsRoutineRunning("Outer"));
}
