/*
 * Builds the logging facade on spdlog. Every logger writes into one shared distributing sink, so
 * install and uninstall change the outputs of loggers already handed out as well as later ones.
 * Each output formats a line with a UTC timestamp, the target name, an upper-case level and the
 * message cut to max_message bytes.
 */
#include "runtime/log.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <map>
#include <mutex>
#include <string>

namespace tabro::log {
namespace {

// Levels in capitals, as the line format wants ("WARN", not spdlog's "warning").
class UpperLevel final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        std::string_view name;
        switch (msg.level) {
        case spdlog::level::trace: name = "TRACE"; break;
        case spdlog::level::debug: name = "DEBUG"; break;
        case spdlog::level::info: name = "INFO"; break;
        case spdlog::level::warn: name = "WARN"; break;
        case spdlog::level::err: name = "ERROR"; break;
        // spdlog's critical level, and any other level not listed, prints as ERROR.
        default: name = "ERROR"; break;
        }
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevel>(); }
};

// The text's first bytes, at most `limit`, without splitting a UTF-8 sequence, then a note of
// the whole length; the text itself when it is short enough.
template <typename Out>
void append_cut(std::string_view text, std::size_t limit, Out& out)
{
    if (text.size() <= limit) {
        out.append(text.data(), text.data() + text.size());
        return;
    }
    std::size_t keep = limit;
    // Back off continuation bytes (10xxxxxx), at most the three a sequence can have.
    for (int i = 0; i < 3 && keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80; ++i) --keep;
    out.append(text.data(), text.data() + keep);
    // The note comes after the cut, so the result can exceed the limit by the note's length: up to
    // 512 bytes, then for example "... (600 bytes)".
    const std::string note = "... (" + std::to_string(text.size()) + " bytes)";
    out.append(note.data(), note.data() + note.size());
}

// The message, bounded whatever the call passed.
class BoundedMessage final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        append_cut(std::string_view(msg.payload.data(), msg.payload.size()), max_message, dest);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<BoundedMessage>(); }
};

std::unique_ptr<spdlog::formatter> line_format()
{
    auto f = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc, "\n");
    // '*' and '~' are the custom flags registered just before; in the pattern they place the level
    // and the bounded message.
    f->add_flag<UpperLevel>('*').add_flag<BoundedMessage>('~').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %~");
    return f;
}

struct Registry {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs = std::make_shared<spdlog::sinks::dist_sink_mt>();
    // std::less<> lets find take the string_view target without building a std::string.
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

Registry& registry()
{
    // Built on the first call; the language makes the initialisation of a function-local static
    // thread-safe.
    static Registry r;
    return r;
}

}  // namespace

std::string outside_text(std::string_view text)
{
    std::string out;
    append_cut(text, max_outside_text, out);
    return out;
}

std::shared_ptr<spdlog::logger> get(std::string_view target)
{
    auto& r = registry();
    std::lock_guard g(r.mutex);
    if (auto it = r.loggers.find(target); it != r.loggers.end()) return it->second;
    auto logger = std::make_shared<spdlog::logger>(std::string(target), r.outputs);
    logger->set_level(spdlog::level::info);
    // flush_on at info level flushes after each line that passes the level filter.
    logger->flush_on(spdlog::level::info);
    r.loggers.emplace(std::string(target), logger);
    return logger;
}

void install(const Outputs& outputs)
{
    auto& r = registry();
    std::vector<spdlog::sink_ptr> sinks;
    if (outputs.to_stdout) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    if (!outputs.folder.empty()) {
        std::error_code ec;
        // The error code is not checked. If the folder is still missing, the file sink cannot
        // open, and that throw is caught below.
        std::filesystem::create_directories(outputs.folder, ec);
        try {
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                (outputs.folder / outputs.file_name).string(), outputs.max_file_size, outputs.kept_files));
        } catch (const spdlog::spdlog_ex&) {
            // No file output; standard output still carries every line.
        }
    }
    for (auto& s : sinks) s->set_formatter(line_format());
    // Replaces every output at once. With stdout off and no folder, the list is empty and lines go
    // nowhere.
    r.outputs->set_sinks(std::move(sinks));
}

void uninstall()
{
    registry().outputs->set_sinks({});
}

void flush()
{
    registry().outputs->flush();
}

}  // namespace tabro::log
