#pragma once
// A value that is reached only through its own mutex: `lock()` gives a handle that
// holds the mutex for as long as it lives; `with(fn)` holds it for one call of fn.
#include <mutex>
#include <utility>

namespace noctavo {

template <typename T>
class Guarded {
public:
    class Locked {
    public:
        explicit Locked(Guarded& owner) : lock_(owner.mutex_), value_(owner.value_) {}
        T& operator*() { return value_; }
        T* operator->() { return &value_; }

    private:
        std::unique_lock<std::mutex> lock_;
        T& value_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    [[nodiscard]] Locked lock() { return Locked(*this); }

    // Runs fn(T&) with the mutex held and returns what it returns. The result is
    // returned by value (a reference fn hands back is copied while the mutex is still
    // held), so nothing reaches the value once the mutex is released.
    template <typename Fn>
    auto with(Fn&& fn) {
        const std::lock_guard<std::mutex> held(mutex_);
        return std::forward<Fn>(fn)(value_);
    }

private:
    std::mutex mutex_;
    T value_;
};

}  // namespace noctavo
