// The host's one event channel: many producers (watcher, poller, standard-input reader), one
// consumer (the main thread). It counts as closed once every sending end is gone and it is empty.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zorv::native_host {

struct HostEvent {
  struct Refresh {};
  struct Message {
    std::string text;
  };
  struct Eof {};
  struct Error {
    std::string text;
  };
  std::variant<Refresh, Message, Eof, Error> value;
};

namespace detail {
struct ChannelState {
  std::mutex mutex;
  std::condition_variable arrived;  // an event, or the last sender gone
  std::condition_variable gone;     // the receiver gone
  std::deque<HostEvent> queue;
  int senders = 0;
  bool receiver_gone = false;
};
}  // namespace detail

class EventSender {
 public:
  explicit EventSender(std::shared_ptr<detail::ChannelState> state);
  EventSender(const EventSender& other);
  EventSender(EventSender&& other) noexcept;
  EventSender& operator=(const EventSender&) = delete;
  EventSender& operator=(EventSender&&) = delete;
  ~EventSender();

  // False when the receiving end is gone; the event is then dropped.
  bool send(HostEvent event);
  // Sleeps for `duration`; false when the receiving end went away meanwhile.
  bool sleep_for(std::chrono::milliseconds duration);

 private:
  std::shared_ptr<detail::ChannelState> state_;
};

class EventReceiver {
 public:
  explicit EventReceiver(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
  EventReceiver(EventReceiver&&) = default;
  EventReceiver(const EventReceiver&) = delete;
  ~EventReceiver();

  // Waits without a time limit; none once the channel is closed.
  std::optional<HostEvent> recv();

 private:
  std::shared_ptr<detail::ChannelState> state_;
};

std::pair<EventSender, EventReceiver> make_event_channel();

}  // namespace zorv::native_host
