/*
 * Simulates the clock and sockets of a search. ScriptedSearchIo moves time on at each pass wait
 * and hands out queued datagrams once they are due. SearchScript gives each new search an Io of
 * its own, which the test steers and watches through a mutex-guarded Shared. The factory resets
 * the burst count and the closed flag, so they describe the search started last.
 */
#include "support/scripted_search.h"

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace model;
using namespace discovery;

namespace test_support {

void ScriptedSearchIo::WaitForNextPass(int ms) {
  elapsed += ms + 1;
  // The clock wraps at the minute while elapsed keeps growing: from 59990, a wait of 19 gives a
  // clock of 10 and adds 20 to elapsed.
  clock = (clock + ms + 1) % 60000;
  ++passes;
}

void ScriptedSearchIo::SendProbeBurst(bool traceSends) {
  bursts.push_back(elapsed);
  burstTraced.push_back(traceSends);
}

Received ScriptedSearchIo::Receive(int socket, char* buffer, Arrival& arrival) {
  // Counted even when nothing is delivered; calls before the first wait fall under pass 0.
  ++receives[{socket, passes}];
  Received r;
  auto& queue = queues[socket];
  // Only the front is looked at, so a queue has to be in order of time: a later datagram in front
  // holds back earlier ones behind it.
  if (queue.empty() || queue.front().at > elapsed) return r;
  const ScriptedDatagram next = queue.front();
  queue.pop_front();
  arrival.sender.sin_family = AF_INET;
  inet_pton(AF_INET, next.sender.c_str(), &arrival.sender.sin_addr);
  arrival.ifIndex = next.ifIndex;
  arrival.senderReach = next.reach;
  if (next.datagram.size() > static_cast<size_t>(kReceiveBufferSize)) {
    // The datagram is already off the queue and the arrival filled in, but the buffer stays
    // untouched.
    r.status = ReceiveStatus::TooLong;
    return r;
  }
  // No zero byte is added; r.length alone marks the end of the data.
  std::memcpy(buffer, next.datagram.data(), next.datagram.size());
  r.status = ReceiveStatus::Datagram;
  r.length = static_cast<int>(next.datagram.size());
  return r;
}

struct SearchScript::Shared {
  mutable std::mutex mutex;
  std::condition_variable released;
  std::deque<Search> queued;
  bool holding = false;
  bool release = false;
  int started = 0;
  int bursts = 0;
  bool closed = false;
};

// One search of the script, on the dialog's worker thread.
class SearchScript::Io : public ScriptedSearchIo {
 public:
  Io(std::shared_ptr<Shared> shared, Search search, const platform::StopToken* stop)
      : shared_(std::move(shared)), search_(std::move(search)), stop_(stop) {
    queues = search_.datagrams;
  }
  ~Io() override {
    if (search_.lingerMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(search_.lingerMs));
  }

  void WaitForNextPass(int ms) override {
    // Comes first, as the actions and the hold below compare against the advanced elapsed time.
    ScriptedSearchIo::WaitForNextPass(ms);
    for (auto& [at, action] : search_.actions) {
      if (at > elapsed || !action) continue;
      action();
      // An emptied action is skipped in later passes. Actions run in list order and without the
      // lock, so they may call the script's own methods.
      action = nullptr;
    }
    if (search_.holdAt >= 0 && elapsed >= search_.holdAt) {
      // Cleared first so that the search holds once. With holdAt 100 and waits of 49, elapsed
      // reads 50, then 100, and the second wait holds.
      search_.holdAt = -1;
      Hold();
    }
  }
  void SendProbeBurst(bool traceSends) override {
    ScriptedSearchIo::SendProbeBurst(traceSends);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    ++shared_->bursts;
  }
  bool ReceivePortRefused() const override { return search_.receivePortRefused; }
  int BroadcastSendError() const override { return search_.broadcastSendError; }
  void CloseSockets() override {
    ScriptedSearchIo::CloseSockets();
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->closed = true;
  }

 private:
  // Until the test releases the clock or the search is cancelled.
  void Hold() {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->holding = true;
    // A cancel does not signal this condition variable, so the token is polled every millisecond.
    while (!shared_->release && !(stop_ && stop_->CancelRequested()))
      shared_->released.wait_for(lock, std::chrono::milliseconds(1));
    shared_->holding = false;
    // Used up here, or the next hold would end as soon as it began.
    shared_->release = false;
  }

  std::shared_ptr<Shared> shared_;
  Search search_;
  const platform::StopToken* stop_;
};

SearchScript::SearchScript() : shared_(std::make_shared<Shared>()) {}

void SearchScript::Queue(Search search) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->queued.push_back(std::move(search));
}

std::function<std::unique_ptr<DiscoveryIo>(const SearchPlan&)> SearchScript::Factory() const {
  return [shared = shared_](const SearchPlan& plan) -> std::unique_ptr<DiscoveryIo> {
    // Stays a default Search when the queue is empty: no datagrams, no hold, no actions.
    Search search;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (!shared->queued.empty()) {
        search = std::move(shared->queued.front());
        shared->queued.pop_front();
      }
      ++shared->started;
      shared->bursts = 0;
      shared->closed = false;
    }
    return std::make_unique<Io>(shared, std::move(search), plan.stop);
  };
}

bool SearchScript::Holding() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->holding;
}

void SearchScript::Release() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // A release with no hold in progress is dropped, so a test has to see Holding() return true
  // first.
  if (shared_->holding) shared_->release = true;
  shared_->released.notify_all();
}

int SearchScript::SearchesStarted() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->started;
}

int SearchScript::Bursts() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->bursts;
}

bool SearchScript::SocketsClosed() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->closed;
}

}  // namespace test_support
