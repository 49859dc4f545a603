/*
 * Tests the XDG folder rules through an injected Environment lookup, so no real environment
 * variables are read. The config folder is XDG_CONFIG_HOME, or HOME/.config, plus the app
 * identifier. Logs go to the "logs" folder under XDG_STATE_HOME, or HOME/.local/state, plus the
 * identifier. Only absolute values count, and a result with no usable base is nullopt.
 */
#include "config/paths.hpp"

#include <gtest/gtest.h>

#include <map>

#include "config/builtin.hpp"

using namespace tabro::config;

TEST(Paths, FollowTheXdgRules)
{
    using Env = std::map<std::string, std::string>;
    const std::string id(app_identifier);
    struct Case {
        Env env;
        std::optional<std::string> config, log;
    };
    const Case cases[] = {
        {{{"HOME", "/home/ann"}}, "/home/ann/.config/" + id, "/home/ann/.local/state/" + id + "/logs"},
        {{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_STATE_HOME", "/state"}},
         "/cfg/" + id,
         "/state/" + id + "/logs"},
        // relative or empty XDG values are ignored
        {{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", ""}},
         "/home/ann/.config/" + id,
         "/home/ann/.local/state/" + id + "/logs"},
        {{{"XDG_CONFIG_HOME", "/cfg"}}, "/cfg/" + id, std::nullopt},
        {{}, std::nullopt, std::nullopt},
        {{{"HOME", "relative"}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Looks names up in this case's map only; a missing name is nullopt.
        const Environment env = [&](std::string_view name) -> std::optional<std::string> {
            auto it = c.env.find(std::string(name));
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        const auto as_text = [](const std::optional<std::filesystem::path>& p) -> std::optional<std::string> {
            if (!p) return std::nullopt;
            return p->string();
        };
        EXPECT_EQ(as_text(config_folder(env)), c.config);
        // The settings path is the config folder plus "settings.json", and it is absent whenever
        // the folder is.
        EXPECT_EQ(as_text(settings_path(env)), c.config ? std::optional(*c.config + "/settings.json") : std::nullopt);
        EXPECT_EQ(as_text(log_folder(env)), c.log);
    }
}

TEST(Paths, BaseFoldersAndRuntimeDir)
{
    using Env = std::map<std::string, std::string>;
    const auto lookup = [](Env env) -> Environment {
        return [env](std::string_view name) -> std::optional<std::string> {
            auto it = env.find(std::string(name));
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
    };
    EXPECT_EQ(config_home(lookup({{"HOME", "/home/ann"}})), std::filesystem::path("/home/ann/.config"));
    EXPECT_EQ(state_home(lookup({{"HOME", "/home/ann"}, {"XDG_STATE_HOME", "/st"}})), std::filesystem::path("/st"));
    EXPECT_EQ(runtime_dir(lookup({{"XDG_RUNTIME_DIR", "/run/user/1000"}})), std::filesystem::path("/run/user/1000"));
    // A relative XDG_RUNTIME_DIR gives nullopt even with HOME set, so the runtime folder does not
    // fall back to HOME.
    EXPECT_EQ(runtime_dir(lookup({{"XDG_RUNTIME_DIR", "run/user"}, {"HOME", "/home/ann"}})), std::nullopt);
    EXPECT_EQ(runtime_dir(lookup({{"XDG_RUNTIME_DIR", ""}})), std::nullopt);
}
