#pragma once
// SIGINT and SIGTERM go to `handler` while this lives and back to what they were after. One signal of
// each kind is caught (SA_RESETHAND): a second one ends the process at once, as a stuck run should.
#include <csignal>

namespace cadence {

class ScopedStopSignals {
public:
    explicit ScopedStopSignals(void (*handler)(int)) {
        struct sigaction sa {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~ScopedStopSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    ScopedStopSignals(const ScopedStopSignals&) = delete;
    ScopedStopSignals& operator=(const ScopedStopSignals&) = delete;

private:
    struct sigaction oldInt_ {}, oldTerm_ {};
};

}  // namespace cadence
