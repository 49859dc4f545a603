#pragma once
// The engine's side of a window's allowed top-level addresses: a content rule list that blocks
// every top-level document except those the patterns allow, compiled into a store in the
// user's cache folder (one file per distinct list, so each run rewrites the same few files).

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/address_pattern.hpp"

namespace tabro::framework::gtk {

// The rule list's JSON text.
std::string top_level_rule_list(const std::vector<AddressPattern>& allowed);

// WebKit reports a load stopped by a content rule list with this code of WEBKIT_POLICY_ERROR.
inline constexpr int blocked_by_content_rules = 104;

// A link click makes the engine connect to the link's host at once, ahead of the navigation and
// of the rule list: no more of that in this view.
void stop_link_preconnects(WebKitWebView* view);

class TopLevelFilters {
public:
    // `identifier`: the application's, naming its folder in the cache folder.
    explicit TopLevelFilters(std::string identifier) : identifier_(std::move(identifier)) {}
    ~TopLevelFilters();
    TopLevelFilters(const TopLevelFilters&) = delete;
    TopLevelFilters& operator=(const TopLevelFilters&) = delete;

    // Main thread. `done` gets the compiled filter (valid during the call; a content manager it
    // is added to keeps its own reference), or null with an error text. It runs later, from the
    // main loop, and not at all once the store is gone.
    using Done = std::function<void(WebKitUserContentFilter*, const std::string& error)>;
    void compile(const std::vector<AddressPattern>& allowed, Done done);

private:
    struct Job;
    static void on_saved(GObject* store, GAsyncResult* result, gpointer job);

    std::string identifier_;
    WebKitUserContentFilterStore* store_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // its weak copies tell jobs the store is gone
};

}  // namespace tabro::framework::gtk
