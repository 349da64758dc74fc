#include "platform/gfx/PassTimes.h"

#include "platform/gfx/GlProgram.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace engine::gfx {

namespace {
double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
}  // namespace

PassTimes& PassTimes::Get() {
    static PassTimes times;
    return times;
}

PassTimes::PassTimes() : on_(std::getenv("CADENCE_PASS_TIMES") != nullptr) {}

void PassTimes::BeginFrame() {
    if (!on_) return;
    glFinish();
    ++frames_;
    lastCpu_ = Seconds(CLOCK_THREAD_CPUTIME_ID);
    lastWall_ = Seconds(CLOCK_MONOTONIC);
}

void PassTimes::Mark(const char* pass) {
    if (!on_ || frames_ == 0) return;
    glFinish();
    const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID), wall = Seconds(CLOCK_MONOTONIC);
    Pass* p = nullptr;
    for (Pass& q : passes_)
        if (q.name == pass) p = &q;
    if (!p) {
        passes_.push_back({pass});
        p = &passes_.back();
    }
    p->cpu += cpu - lastCpu_;
    p->wall += wall - lastWall_;
    lastCpu_ = cpu;
    lastWall_ = wall;
}

void PassTimes::Print() const {
    if (!on_ || frames_ == 0) return;
    double cpu = 0, wall = 0;
    for (const Pass& p : passes_) {
        std::fprintf(stderr, "cadencerun: pass %-10s %7.3f ms CPU %7.3f ms wall per frame\n", p.name.c_str(),
                     p.cpu * 1e3 / double(frames_), p.wall * 1e3 / double(frames_));
        cpu += p.cpu;
        wall += p.wall;
    }
    std::fprintf(stderr, "cadencerun: pass %-10s %7.3f ms CPU %7.3f ms wall per frame (%lld frames)\n", "all",
                 cpu * 1e3 / double(frames_), wall * 1e3 / double(frames_), frames_);
}

}  // namespace engine::gfx
