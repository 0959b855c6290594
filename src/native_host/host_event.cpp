#include "native_host/host_event.h"

namespace zorv::native_host {

EventSender::EventSender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

EventSender::EventSender(const EventSender& other) : EventSender(other.state_) {}

EventSender::EventSender(EventSender&& other) noexcept : state_(std::move(other.state_)) {}

EventSender::~EventSender() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  if (--state_->senders == 0) state_->arrived.notify_all();
}

bool EventSender::send(HostEvent event) {
  std::lock_guard lock(state_->mutex);
  if (state_->receiver_gone) return false;
  state_->queue.push_back(std::move(event));
  state_->arrived.notify_one();
  return true;
}

bool EventSender::sleep_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(state_->mutex);
  return !state_->gone.wait_for(lock, duration, [&] { return state_->receiver_gone; });
}

EventReceiver::~EventReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_gone = true;
  state_->queue.clear();
  state_->gone.notify_all();
}

std::optional<HostEvent> EventReceiver::recv() {
  std::unique_lock lock(state_->mutex);
  state_->arrived.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
  if (state_->queue.empty()) return std::nullopt;
  HostEvent event = std::move(state_->queue.front());
  state_->queue.pop_front();
  return event;
}

std::pair<EventSender, EventReceiver> make_event_channel() {
  auto state = std::make_shared<detail::ChannelState>();
  return {EventSender(state), EventReceiver(state)};
}

}  // namespace zorv::native_host
