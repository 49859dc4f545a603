#include "mqtt/connect_task.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <utility>
#include <vector>

#include "bridge/page_emitter.hpp"
#include "mqtt/event_loop.hpp"
#include "mqtt/first_result.hpp"
#include "runtime/log.hpp"
#include "runtime/runtime.hpp"

namespace tabro::mqtt {
namespace {

namespace asio = boost::asio;
using nlohmann::json;

struct ConnectResult {
    bool ok = false;
    std::string text;
};

// Queues a request on a link's loop. The caller holds the link lock, so a queue that stays
// full (a loop that no longer drains it) must not hold up every later connect and subscribe:
// the wait for room is bounded, and a request that did not get in counts as not sent.
// The arguments are references to the caller's named values: g++ 12 destroys prvalue
// arguments of a co_awaited call twice.
asio::awaitable<bool> queue_request(MqttServices& services, const std::shared_ptr<RequestQueue>& queue,
                                    const Request& request)
{
    if (queue->push(request, std::chrono::milliseconds(0))) co_return true;
    auto wait = [queue, request, limit = services.timings.queue_wait] { return queue->push(request, limit); };
    const bool queued = co_await runtime::run_blocking(services.print.blocking, std::move(wait));
    co_return queued;
}

// Topics new to the set, in the list's order; each is inserted on its own.
std::vector<std::string> insert_topics(TopicSet& set, const std::vector<std::string>& topics)
{
    std::vector<std::string> added;
    for (const auto& topic : topics) {
        if (set.lock()->insert(topic).second) added.push_back(topic);
    }
    return added;
}

ClientOptions client_options(const MqttServices& services, const Details& details)
{
    return ClientOptions{.client_id = details.settings.client_id,
                         .host = broker_host(details),
                         .port = mqtt_port_or_default(details),
                         .username = details.settings.username,
                         .password = details.settings.password,
                         .connect_timeout = services.timings.connect_timeout};
}

void reply(framework::Page& page, const ConnectResult& result)
{
    json payload = json::object();
    if (result.ok) {
        payload["data"] = result.text;
    } else {
        log::get(log::bridge)->warn("connect-mqtt: {}", log::outside_text(result.text));
        payload["error"] = result.text;
    }
    payload["success"] = result.ok;
    bridge::emit_reply(page, "connect-mqtt-reply", std::move(payload));
}

}  // namespace

asio::awaitable<void> connect_mqtt_task(std::shared_ptr<MqttServices> services, std::shared_ptr<framework::Page> page,
                                        Details details)
{
    if (!details_complete(details)) {
        reply(*page, {false, std::string(details_incomplete)});
        co_return;
    }
    const std::string key = link_key(details);
    LinkSlot& slot = services->state.mqtt_link;
    std::shared_ptr<FirstChannel> first_result;
    {
        auto held = co_await slot.lock.lock();
        MqttLink* link = slot.link.get();
        if (link && link->key == key && link->task && !link->task->finished()) {
            std::vector<std::string> added = insert_topics(*link->topics, collect_topics(details));
            for (auto& topic : added) {
                // A refused request is not retried: the topic stays in the set for the next connection.
                const Request request{Request::Kind::subscribe, std::move(topic)};
                (void)co_await queue_request(*services, link->client, request);
            }
            held = {};
            reply(*page, {true, "already connected"});
            co_return;
        }

        if (std::unique_ptr<MqttLink> old = std::move(slot.link); old && old->client) {
            const Request request{Request::Kind::disconnect, {}};
            (void)co_await queue_request(*services, old->client, request);
            // Stopped even when its queue was full: left running, it would reconnect with the
            // old details and, under the same client id, take the session from the new link.
            old->client->request_stop();
        }

        const std::vector<std::string> listed = collect_topics(details);
        auto fresh = std::make_unique<MqttLink>();
        fresh->key = key;
        fresh->client = std::make_shared<RequestQueue>();
        fresh->topics->lock()->insert(listed.begin(), listed.end());
        first_result = make_first_channel(services->print.executor);
        fresh->task = start_event_loop(LoopStart{.services = services,
                                                 .options = client_options(*services, details),
                                                 .broker_host = broker_host(details),
                                                 .connected = fresh->connected,
                                                 .topics = fresh->topics,
                                                 .client = fresh->client,
                                                 .first_result = FirstResultSender(first_result)});
        slot.link = std::move(fresh);
    }

    std::optional<FirstOutcome> outcome = co_await wait_first_result(*first_result, services->timings.first_result_wait);
    if (!outcome)
        reply(*page, {false, std::string(not_reached_yet)});
    else if (outcome->ok)
        reply(*page, {true, "connected"});
    else
        reply(*page, {false, outcome->error});
}

asio::awaitable<std::optional<std::string>> subscribe_topic(MqttServices& services, std::string topic)
{
    LinkSlot& slot = services.state.mqtt_link;
    auto held = co_await slot.lock.lock();
    if (!slot.link) co_return std::string("not connected");
    slot.link->topics->lock()->insert(topic);
    bool queued = false;
    if (valid_topic_filter(topic) && slot.link->client) {
        const Request request{Request::Kind::subscribe, std::move(topic)};
        queued = co_await queue_request(services, slot.link->client, request);
    }
    if (!queued) co_return std::string(request_not_sent);
    co_return std::nullopt;
}

}  // namespace tabro::mqtt
