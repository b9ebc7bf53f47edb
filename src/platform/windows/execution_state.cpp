#include "platform/windows/execution_state.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/os_error.h"
#include "handles/win32_text.h"

namespace noctavo::platform {
namespace {

// What one call gave: the state in force before it, or 0 with the system's error text.
struct SetResult {
    EXECUTION_STATE previous = 0;
    std::string error;
};

// The one thread that makes every call, with a queue of the states to set.
class StateThread {
public:
    explicit StateThread(ExecutionStateSetter setter) : setter_(std::move(setter)), thread_([this] { run(); }) {}

    StateThread(const StateThread&) = delete;
    StateThread& operator=(const StateThread&) = delete;

    ~StateThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Sets `state` on the thread and waits for the answer.
    SetResult set(EXECUTION_STATE state) {
        std::packaged_task<SetResult()> task([this, state] {
            SetLastError(0);
            SetResult result;
            result.previous = setter_(state);
            if (result.previous == 0) result.error = "system: " + win32::last_error_text();
            return result;
        });
        auto answer = task.get_future();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
        return answer.get();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, with nothing left to do
            auto task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    ExecutionStateSetter setter_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<SetResult()>> queue_;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once everything above exists
};

// The holds alive now, behind one mutex. The system keeps one state, not one per hold, and
// the session takes a new hold before it ends the old one, so holds end in any order: the
// state in force is the one the newest live hold asked for, and once the last has ended,
// the one that was in force before the first of them was taken.
class LiveHolds {
public:
    explicit LiveHolds(ExecutionStateSetter setter) : setter_(std::move(setter)) {}

    // The hold's number, or the failed call's text; a failed call changed nothing.
    Result<std::uint64_t> take(EXECUTION_STATE state) {
        std::lock_guard lock(mutex_);
        if (!thread_) {
            try {
                thread_ = std::make_unique<StateThread>(setter_);
            } catch (const std::system_error& e) {
                return fail("system: " + os_error_text(e.code()));
            }
        }
        SetResult result = thread_->set(state);
        if (result.previous == 0) return fail(std::move(result.error));
        // A state without ES_CONTINUOUS held nothing lasting (wine answers one at first), and
        // setting it back would only reset the idle timers, leaving this hold's state in
        // force: going back to it means ES_CONTINUOUS alone.
        if (live_.empty()) before_ = (result.previous & ES_CONTINUOUS) != 0 ? result.previous : ES_CONTINUOUS;
        live_.push_back({next_id_, state});
        return next_id_++;
    }

    // The answers are not looked at: ending never fails.
    void end(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(live_.begin(), live_.end(), [id](const Live& live) { return live.id == id; });
        if (it == live_.end()) return;
        const bool newest = std::next(it) == live_.end();
        live_.erase(it);
        if (live_.empty()) {
            (void)thread_->set(before_);
        } else if (newest) {
            (void)thread_->set(live_.back().state);
        }
    }

private:
    struct Live {
        std::uint64_t id = 0;
        EXECUTION_STATE state = 0;
    };

    ExecutionStateSetter setter_;
    std::mutex mutex_;
    std::unique_ptr<StateThread> thread_;  // from the first take on
    std::vector<Live> live_;               // in the order taken: the last one is in force
    EXECUTION_STATE before_ = 0;           // in force before the first of `live_` was taken
    std::uint64_t next_id_ = 0;
};

class ExecutionStateHold final : public KeepAwakeHold {
public:
    ExecutionStateHold(std::shared_ptr<LiveHolds> holds, std::uint64_t id) : holds_(std::move(holds)), id_(id) {}
    ~ExecutionStateHold() override { holds_->end(id_); }

private:
    std::shared_ptr<LiveHolds> holds_;
    std::uint64_t id_;
};

class ExecutionStateKeepAwake final : public KeepAwakeFacility {
public:
    explicit ExecutionStateKeepAwake(ExecutionStateSetter setter)
        : holds_(std::make_shared<LiveHolds>(std::move(setter))) {}

    Result<std::unique_ptr<KeepAwakeHold>> take(const AwakeTexts&, bool display) override {
        auto id = holds_->take(requested_execution_state(display));
        if (!id) return fail(id.error());
        return std::unique_ptr<KeepAwakeHold>(std::make_unique<ExecutionStateHold>(holds_, *id));
    }

private:
    std::shared_ptr<LiveHolds> holds_;  // shared with the holds, which may outlive the facility
};

}  // namespace

EXECUTION_STATE requested_execution_state(bool display) {
    EXECUTION_STATE state = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED;
    if (display) state |= ES_DISPLAY_REQUIRED;
    return state;
}

std::shared_ptr<KeepAwakeFacility> make_execution_state_keep_awake(ExecutionStateSetter setter) {
    return std::make_shared<ExecutionStateKeepAwake>(std::move(setter));
}

}  // namespace noctavo::platform
