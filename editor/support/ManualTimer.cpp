// The hand-cranked loop: armed timers with their due times and arming
// sequence; a turn fires the ones due at the present time.
#include "editor/support/ManualTimer.h"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

struct ManualEventLoop::State {
    struct Armed {
        int64_t due;
        uint64_t seq;  // arming order; a re-armed timer gets a new one
    };
    int64_t now = 0;
    uint64_t nextSeq = 1;
    std::map<ManualTimer*, Armed> armed;
};

// A timer of a ManualEventLoop. start() and stop() only book the timer in
// the loop; the loop calls tick() when the timer is due.
class ManualTimer final : public Timer {
public:
    explicit ManualTimer(std::weak_ptr<ManualEventLoop::State> loop) : loop_(std::move(loop)) {}
    ~ManualTimer() override { stop(); }

    // One firing: books the next period of a repeating timer, then fires.
    // Returns false when the action destroyed the timer.
    bool tick(ManualEventLoop::State& loop) {
        if (mode() == TimerMode::Multiple) {
            auto it = loop.armed.find(this);
            if (it != loop.armed.end()) {
                it->second.due = std::max(it->second.due, loop.now - period()) + period();
                it->second.seq = loop.nextSeq++;
            }
        }
        return fire();
    }

protected:
    void start() override {
        if (auto loop = loop_.lock()) loop->armed[this] = {loop->now + period(), loop->nextSeq++};
    }
    void stop() override {
        if (auto loop = loop_.lock()) loop->armed.erase(this);
    }

private:
    std::weak_ptr<ManualEventLoop::State> loop_;
};

ManualEventLoop::ManualEventLoop() : state_(std::make_shared<State>()) {}

ManualEventLoop::~ManualEventLoop() = default;

std::unique_ptr<Timer> ManualEventLoop::makeTimer() { return std::make_unique<ManualTimer>(state_); }

void ManualEventLoop::install() {
    std::weak_ptr<State> weak = state_;
    EditorGlobals::setTimerFactory([weak]() -> std::unique_ptr<Timer> {
        return std::make_unique<ManualTimer>(weak);
    });
}

int64_t ManualEventLoop::now() const { return state_->now; }

int ManualEventLoop::turn() {
    State& s = *state_;
    const uint64_t turnStart = s.nextSeq;
    struct Due {
        ManualTimer* timer;
        State::Armed at;
    };
    std::vector<Due> due;
    for (const auto& [timer, at] : s.armed)
        if (at.due <= s.now && at.seq < turnStart) due.push_back({timer, at});
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
        return a.at.due != b.at.due ? a.at.due < b.at.due : a.at.seq < b.at.seq;
    });
    int fired = 0;
    for (const Due& d : due) {
        // An earlier action in this turn may have stopped, re-armed or
        // destroyed this timer: fire it only while it is booked as it was.
        auto it = s.armed.find(d.timer);
        if (it == s.armed.end() || it->second.seq != d.at.seq) continue;
        ++fired;
        d.timer->tick(s);
    }
    return fired;
}

void ManualEventLoop::advance(int64_t milliseconds) {
    State& s = *state_;
    const int64_t target = s.now + std::max<int64_t>(milliseconds, 0);
    int64_t turnsHere = 0;
    for (;;) {
        int64_t next = std::numeric_limits<int64_t>::max();
        for (const auto& [timer, at] : s.armed) next = std::min(next, at.due);
        if (next > target) break;
        if (next > s.now) {
            s.now = next;
            turnsHere = 0;
        }
        if (++turnsHere > 1000000) throw std::logic_error("ManualEventLoop: a timer re-arms forever");
        turn();
    }
    s.now = target;
}

int ManualEventLoop::runUntilIdle(int maxTurns) {
    int turns = 0;
    for (;;) {
        bool anyDue = false;
        for (const auto& [timer, at] : state_->armed) anyDue = anyDue || at.due <= state_->now;
        if (!anyDue) return turns;
        if (++turns > maxTurns) throw std::logic_error("ManualEventLoop: a timer re-arms forever");
        turn();
    }
}

int ManualEventLoop::armedCount() const { return static_cast<int>(state_->armed.size()); }

}  // namespace vornic::editor
