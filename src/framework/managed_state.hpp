#pragma once
// Application-wide values registered once and found by type (the program's AppState).

#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace tabro::framework {

class ManagedState {
public:
    // Registers the value of type T. Returns false, keeping the first, when T is already
    // registered: a managed value is never replaced. Any thread.
    template <typename T>
    bool manage(std::shared_ptr<T> value)
    {
        std::lock_guard lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The registered value of type T, or null before it is registered. Any thread.
    template <typename T>
    std::shared_ptr<T> state() const
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        if (it == values_.end()) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(it->second);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace tabro::framework
