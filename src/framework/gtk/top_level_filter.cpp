/*
 * Turns allowed top-level patterns into a WebKit content rule list and compiles it asynchronously
 * in a filter store. compile builds the JSON, names it by a hash of its text and saves it.
 * on_saved receives the outcome through a heap Job that holds the callback and a weak copy of the
 * owner's liveness token.
 */
#include "framework/gtk/top_level_filter.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string_view>

namespace tabro::framework::gtk {

std::string top_level_rule_list(const std::vector<AddressPattern>& allowed)
{
    // Block every top-level document, then let the allowed ones through again.
    nlohmann::json rules = nlohmann::json::array();
    // Rules run in order and ignore-previous-rules cancels only earlier ones, so the block must
    // come first; with no patterns every top-level document stays blocked.
    rules.push_back({{"trigger", {{"url-filter", ".*"}, {"resource-type", {"document"}}, {"load-context", {"top-frame"}}}},
                     {"action", {{"type", "block"}}}});
    for (const auto& pattern : allowed)
        for (const auto& filter : url_filters(pattern))
            rules.push_back({{"trigger", {{"url-filter", filter}}}, {"action", {{"type", "ignore-previous-rules"}}}});
    return rules.dump();
}

void stop_link_preconnects(WebKitWebView* view)
{
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::string_view(webkit_feature_get_identifier(feature)) == "LinkPreconnect")
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
}

struct TopLevelFilters::Job {
    std::weak_ptr<int> alive;
    Done done;
};

TopLevelFilters::~TopLevelFilters()
{
    if (store_) g_object_unref(store_);
}

void TopLevelFilters::compile(const std::vector<AddressPattern>& allowed, Done done)
{
    // Created on the first compile and kept; the destructor drops this reference.
    if (!store_) {
        gchar* dir = g_build_filename(g_get_user_cache_dir(), identifier_.c_str(), "navigation-rules", nullptr);
        store_ = webkit_user_content_filter_store_new(dir);
        g_free(dir);
    }
    std::string source = top_level_rule_list(allowed);
    // One file per distinct list: windows with the same rules share it.
    char identifier[40];
    // A hash of 255 gives top-level-00000000000000ff; equal rule text always maps to the same
    // name.
    std::snprintf(identifier, sizeof identifier, "top-level-%016zx", std::hash<std::string>{}(source));
    GBytes* bytes = g_bytes_new(source.data(), source.size());
    webkit_user_content_filter_store_save(store_, identifier, bytes, nullptr, on_saved, new Job{alive_, std::move(done)});
    g_bytes_unref(bytes);
}

void TopLevelFilters::on_saved(GObject* store, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    GError* error = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    // Once the owner is destroyed the weak copy has expired and done is skipped, yet the filter
    // and the error are still freed.
    if (!job->alive.expired()) job->done(filter, filter ? std::string() : std::string(error ? error->message : "unknown error"));
    if (filter) webkit_user_content_filter_unref(filter);
    if (error) g_error_free(error);
}

}  // namespace tabro::framework::gtk
