/*
 * Sends HTTP POSTs on one background thread through a curl multi handle. submit() queues a request
 * under mutex_, counts it in outstanding_, starts the thread on first use and wakes the poll.
 * loop() turns queued requests into easy handles and drives them; for each finished transfer it
 * calls done and then finished(), and wait_idle() returns once the count reaches zero. stop() sets
 * stopping_ and wakes the loop, which then exits.
 */
#include "telemetry/curl_worker.hpp"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "runtime/fatal.hpp"

namespace tabro::telemetry {
namespace {

// Each Transfer stays at one heap address for the life of its easy handle, because curl holds
// pointers into it.
struct Transfer {
    HttpRequest request;
    HttpDone done;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    long status = 0;  // set once a final response's headers are complete
    char error[CURL_ERROR_SIZE] = {};

    ~Transfer() { curl_slist_free_all(headers); }
};

// At the blank line after a final response's headers the response is complete for us:
// stop the transfer there, so the body is never read.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line != "\r\n" && line != "\n") return size * count;
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return size * count;  // an interim answer such as 100 Continue
    transfer->status = status;
    // Any return other than the byte count aborts the transfer; loop then relies on the saved
    // status, not on curl's error code.
    return 0;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*)
{
    return size * count;
}

CURL* make_easy(Transfer& t)
{
    CURL* easy = curl_easy_init();
    if (!easy) return nullptr;
    t.easy = easy;
    for (const auto& h : t.request.headers) t.headers = curl_slist_append(t.headers, h.c_str());
    curl_easy_setopt(easy, CURLOPT_URL, t.request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // POSTFIELDS does not copy the body, so request.body must stay alive in the Transfer until the
    // handle is cleaned up.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.request.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, t.request.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(t.request.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (t.request.proxy) {
        curl_easy_setopt(easy, CURLOPT_PROXY, t.request.proxy->c_str());
        // An empty NOPROXY overrides the no_proxy variable, so a given proxy is used for every
        // host.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    return easy;
}

}  // namespace

CurlWorker::CurlWorker()
{
    static std::once_flag global;
    // curl_global_init runs once per process, however many workers are built.
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    if (!multi_) throw std::runtime_error("the HTTP client could not be created");
}

CurlWorker::~CurlWorker()
{
    stop();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlWorker::submit(HttpRequest request, HttpDone done)
{
    std::lock_guard g(mutex_);
    if (stopping_) return;
    queue_.push_back({std::move(request), std::move(done)});
    ++outstanding_;
    // The thread starts with the first request: most clients of a run never send anything.
    if (!thread_.joinable())
        thread_ = std::thread([this] {
            try {
                loop();
            } catch (...) {
                // Ends only this sender; what it still held is lost.
                runtime::report_fatal(std::current_exception(), "HTTP sender");
            }
        });
    // Wakes a curl_multi_poll in loop, so the new request starts without waiting out the 10 s
    // limit.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

bool CurlWorker::wait_idle(std::chrono::milliseconds limit)
{
    std::unique_lock g(mutex_);
    // The predicate is checked first, so an idle worker returns true at once; false means the
    // limit passed with work left.
    return idle_.wait_for(g, limit, [this] { return outstanding_ == 0; });
}

void CurlWorker::stop()
{
    {
        std::lock_guard g(mutex_);
        stopping_ = true;
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
    }
    // Joined outside the lock, because loop takes mutex_ to read stopping_ and again in
    // finished().
    if (thread_.joinable()) thread_.join();
}

void CurlWorker::finished()
{
    std::lock_guard g(mutex_);
    --outstanding_;
    if (outstanding_ == 0) idle_.notify_all();
}

void CurlWorker::loop()
{
    auto* multi = static_cast<CURLM*>(multi_);
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    for (;;) {
        std::deque<Queued> starting;
        {
            std::lock_guard g(mutex_);
            if (stopping_) break;
            starting.swap(queue_);
        }
        for (auto& q : starting) {
            auto transfer = std::make_unique<Transfer>();
            transfer->request = std::move(q.request);
            transfer->done = std::move(q.done);
            CURL* easy = make_easy(*transfer);
            // A request that cannot be built is reported through done and counted as finished at
            // once, so wait_idle never waits on it.
            if (!easy || curl_multi_add_handle(multi, easy) != CURLM_OK) {
                if (easy) curl_easy_cleanup(easy);
                try {
                    if (transfer->done) transfer->done({.error = "the request could not be built"});
                } catch (...) {
                }
                finished();
                continue;
            }
            running.emplace(easy, std::move(transfer));
        }

        int still_running = 0;
        curl_multi_perform(multi, &still_running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            // extract keeps the Transfer alive in node while its handle is removed, done is called
            // and finished() runs.
            auto node = running.extract(easy);
            curl_multi_remove_handle(multi, easy);
            Transfer& t = *node.mapped();
            HttpOutcome outcome;
            // A status saved by on_header wins, because that aborted transfer ends with an error
            // code. Otherwise a complete transfer reads the response code, and a failed one gets
            // curl's error text.
            if (t.status > 0)
                outcome.status = t.status;
            else if (code == CURLE_OK)
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status);
            else
                outcome.error = t.error[0] ? std::string(t.error) : std::string(curl_easy_strerror(code));
            curl_easy_cleanup(easy);
            try {
                if (t.done) t.done(outcome);
            } catch (...) {
                // A report of a failure never fails the sender.
            }
            finished();
        }
        // New work and stop wake the poll at once; the limit only bounds an idle wait.
        curl_multi_poll(multi, nullptr, 0, 10'000, nullptr);
    }
    // Transfers still running at stop are cleaned up without calling done or finished().
    for (auto& [easy, transfer] : running) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
}

}  // namespace tabro::telemetry
