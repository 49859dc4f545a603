#pragma once
// A plain lock around one value that turns broken when an exception escapes while it is held:
// the value may be half-changed, so every later taker fails too (and ends its own task).

#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace tabro::runtime {

class BrokenLock : public std::runtime_error {
public:
    BrokenLock() : std::runtime_error("a lock was broken by an earlier failure") {}
};

template <typename T>
class Locked {
public:
    class Guard {
    public:
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), exceptions_at_start_(other.exceptions_at_start_)
        {
        }
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (!owner_) return;
            if (std::uncaught_exceptions() > exceptions_at_start_) owner_->broken_ = true;
            owner_->mutex_.unlock();
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Locked;
        explicit Guard(Locked& owner) : owner_(&owner), exceptions_at_start_(std::uncaught_exceptions()) {}
        Locked* owner_;
        int exceptions_at_start_;
    };

    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    // Waits for the lock; throws BrokenLock (a fatal error for the caller) when it is broken.
    [[nodiscard]] Guard lock()
    {
        mutex_.lock();
        if (broken_) {
            mutex_.unlock();
            throw BrokenLock();
        }
        return Guard(*this);
    }

    bool broken() const
    {
        std::lock_guard g(mutex_);
        return broken_;
    }

private:
    mutable std::mutex mutex_;
    bool broken_ = false;
    T value_{};
};

}  // namespace tabro::runtime
