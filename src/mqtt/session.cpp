/*
 * Drives one libmosquitto client per connection attempt from its own poll loop and turns what
 * happens into a queue of SessionEvents. poll() hands out queued events first, starts an attempt
 * when there is no client, and otherwise calls wait_once. wait_once watches the request queue's
 * wake descriptor and the client socket, then runs libmosquitto's read, write and housekeeping
 * steps. The two static callbacks run inside those steps and only append events or record the
 * broker's answer. fail() destroys the client so the next poll starts a fresh attempt, while end()
 * is final and closes the request queue.
 */
#include "mqtt/session.hpp"

#include <mosquitto.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace tabro::mqtt {
namespace {

using Clock = std::chrono::steady_clock;

// libmosquitto's own housekeeping (keep-alive pings) wants a call about once a second.
constexpr std::chrono::milliseconds housekeeping{1000};

void init_library()
{
    // mosquitto_lib_init runs once for the process, however many Sessions are built.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string error_text(int rc)
{
    // MOSQ_ERR_ERRNO means the cause is in errno, so the text comes from strerror rather than
    // libmosquitto.
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(rc);
}

}  // namespace

Session::Session(ClientOptions options, std::shared_ptr<RequestQueue> requests)
    : options_(std::move(options)), requests_(std::move(requests))
{
    init_library();
}

Session::~Session() { end(); }

void Session::on_connect(mosquitto*, void* self, int code)
{
    auto* session = static_cast<Session*>(self);
    // A refusal is only recorded here; when the read step then fails, check in wait_once turns the
    // code into the CONNACK text.
    if (code == 0) {
        session->acknowledged_ = true;
        session->events_.push_back({.kind = SessionEvent::Kind::connected});
    } else {
        session->refused_code_ = code;
    }
}

void Session::on_message(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* session = static_cast<Session*>(self);
    // libmosquitto has no limit of its own for a 3.1.1 client: it has read the whole packet
    // by now. Only the message is dropped; ending the connection for it would lose the
    // messages that follow it, since the session is clean.
    const std::size_t size = static_cast<std::size_t>(message->payloadlen) + std::strlen(message->topic);
    // Example: a 4,194,300-byte payload on a 10-character topic sums to 4,194,310, over the
    // default 4,194,304, so only an oversized event is queued.
    if (size > session->options_.max_incoming_packet) {
        session->events_.push_back({.kind = SessionEvent::Kind::oversized, .topic = message->topic, .size = size});
        return;
    }
    session->events_.push_back({.kind = SessionEvent::Kind::message,
                                .topic = message->topic,
                                .payload = std::string(static_cast<const char*>(message->payload),
                                                       static_cast<std::size_t>(message->payloadlen)),
                                .retained = message->retain});
}

bool Session::start_attempt()
{
    // Each attempt starts with no acknowledgement and a fresh start time, which the connect
    // timeout in poll counts from.
    acknowledged_ = false;
    refused_code_ = 0;
    attempt_started_ = Clock::now();
    // A clean session, with this Session as user data so the static callbacks can find it.
    mosq_ = mosquitto_new(options_.client_id.c_str(), true, this);
    if (!mosq_) {
        fail(std::strerror(errno));
        return false;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_username_pw_set(mosq_, options_.username.c_str(), options_.password.c_str());
    mosquitto_connect_callback_set(mosq_, &Session::on_connect);
    mosquitto_message_callback_set(mosq_, &Session::on_message);
    // Returns before the broker answers; acceptance arrives later through on_connect.
    const int rc = mosquitto_connect_async(mosq_, options_.host.c_str(), options_.port,
                                           static_cast<int>(options_.keep_alive.count()));
    if (rc != MOSQ_ERR_SUCCESS) {
        fail(error_text(rc));
        return false;
    }
    return true;
}

void Session::fail(std::string error, int refused_code)
{
    if (mosq_) {
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }
    acknowledged_ = false;
    // With the client gone, the next poll() call starts a new attempt after handing out this
    // error.
    events_.push_back({.kind = SessionEvent::Kind::error, .error = std::move(error), .refused_code = refused_code});
}

std::optional<SessionEvent> Session::poll()
{
    for (;;) {
        // Events collected during a wait come out one per call before any further waiting.
        if (!events_.empty()) {
            SessionEvent event = std::move(events_.front());
            events_.pop_front();
            return event;
        }
        if (ended_) return std::nullopt;
        // A failed start has already queued an error event, so continue hands it out on the next
        // turn.
        if (!mosq_ && !start_attempt()) continue;
        Clock::time_point until = Clock::now() + housekeeping;
        // Example: an attempt started 9.5 s ago with the default 10 s timeout waits 500 ms, not
        // the full second.
        if (!acknowledged_) until = std::min(until, attempt_started_ + options_.connect_timeout);
        wait_once(until);
        // mosq_ is checked again because wait_once may have failed or ended the session meanwhile.
        if (mosq_ && !acknowledged_ && Clock::now() >= attempt_started_ + options_.connect_timeout)
            fail("connection timed out");
    }
}

void Session::wait_once(Clock::time_point until)
{
    const int sock = mosq_ ? mosquitto_socket(mosq_) : -1;
    pollfd fds[2] = {{requests_->wake_fd(), POLLIN, 0}, {sock, 0, 0}};
    // POLLOUT is asked for only while libmosquitto has output pending, so an idle socket does not
    // wake the loop.
    if (sock >= 0) fds[1].events = static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0));
    // Rounding up keeps a 0.4 ms remainder from becoming a zero wait that would spin; a passed
    // deadline waits zero.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(until - Clock::now(), Clock::duration::zero()));
    // An interrupted poll is not an error; the revents fields stay zero and the turn does nothing.
    if (::poll(fds, sock >= 0 ? 2 : 1, static_cast<int>(wait.count())) < 0 && errno != EINTR)
        throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));

    // Requests are served before socket work; a stop request destroys the client, and the return
    // below skips the rest.
    if (fds[0].revents) {
        requests_->clear_wake();
        serve_requests();
    }
    if (!mosq_) return;
    auto check = [this](int rc) {
        // A failing step destroys the client through fail, so it returns false and the later steps
        // are skipped.
        if (rc == MOSQ_ERR_SUCCESS || !mosq_) return mosq_ != nullptr;
        if (refused_code_ != 0)
            fail(mosquitto_connack_string(refused_code_), refused_code_);
        else
            fail(error_text(rc));
        return false;
    };
    // Errors and hang-ups are also handled by a read, so libmosquitto reports the failure.
    if (sock >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) && !check(mosquitto_loop_read(mosq_, 1))) return;
    if (mosquitto_want_write(mosq_) && !check(mosquitto_loop_write(mosq_, 1))) return;
    check(mosquitto_loop_misc(mosq_));
}

void Session::serve_requests()
{
    // A stop ends the session before the queued requests; the break then drops the rest.
    if (requests_->stop_requested()) end();
    for (Request& request : requests_->take_all()) {
        if (ended_) break;
        if (request.kind == Request::Kind::disconnect) {
            end();
        } else if (acknowledged_) {
            // Before the acknowledgement there is nothing to do: the topic is in the link's
            // set already, and every acknowledgement subscribes the whole set.
            subscribe(request.topic);
        }
    }
}

bool Session::subscribe(const std::string& topic)
{
    // Seven bytes are added for the packet around the filter; e.g. a 65,530-byte filter counts
    // 65,537 and is refused under the default 65,536.
    if (!mosq_ || !valid_topic_filter(topic) || topic.size() + 7 > options_.max_outgoing_packet) return false;
    return mosquitto_subscribe(mosq_, nullptr, topic.c_str(), 1) == MOSQ_ERR_SUCCESS;
}

bool Session::sleep(std::chrono::milliseconds delay)
{
    const Clock::time_point until = Clock::now() + delay;
    while (!ended_ && Clock::now() < until) wait_once(until);
    return !ended_;
}

void Session::end()
{
    // Safe to reach twice; the destructor calls it after any earlier stop.
    if (ended_) return;
    ended_ = true;
    if (mosq_) {
        // DISCONNECT goes only to a broker that accepted, flushed with one write before the client
        // is destroyed.
        if (acknowledged_ && mosquitto_disconnect(mosq_) == MOSQ_ERR_SUCCESS) mosquitto_loop_write(mosq_, 1);
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }
    // Dropping pending events lets poll() return empty at once.
    events_.clear();
    requests_->close();
}

}  // namespace tabro::mqtt
