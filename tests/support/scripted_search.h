// The search's outside world, scripted (discovery/search_engine.h DiscoveryIo): a
// clock that the pass loop's own waits move on, and sockets that deliver
// scripted datagrams from a given time of the search on.  No socket is
// opened and no time is waited for: a whole search runs in a moment.
#pragma once

#include <netinet/in.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "discovery/search_engine.h"
#include "discovery/search_plan.h"

namespace test_support {

// A datagram that a socket delivers from `at` milliseconds of the search on,
// with its sender, the interface it came in by, and how a camera exchange
// may reach the sender.  A datagram longer than the receive buffer is
// delivered as TooLong.
struct ScriptedDatagram {
  int at;
  std::string datagram;
  std::string sender = "0.0.0.0";
  model::SenderReach reach = model::SenderReach::OnLink;
  unsigned ifIndex = 0;
};

// One search on one thread.  Each pass costs its wait plus a millisecond of
// work; the clock reads milliseconds within the minute from `startMs` on.
class ScriptedSearchIo : public discovery::DiscoveryIo {
 public:
  // `sockets`: the broadcast socket and the interface sockets (the window
  // has three).
  explicit ScriptedSearchIo(int startMs = 0, int sockets = 3) : clock(startMs), sockets_(sockets) {}
  int Now() override { return clock; }
  void WaitForNextPass(int ms) override;
  void SendProbeBurst(bool traceSends) override;
  int SocketCount() const override { return sockets_; }
  // One datagram off the socket's queue once its time has come.
  discovery::Received Receive(int socket, char* buffer, discovery::Arrival& arrival) override;
  void CloseSockets() override { closedAt = elapsed; }

  int clock;
  int elapsed = 0;  // milliseconds since the search began
  int passes = 0;
  int closedAt = -1;        // elapsed time of CloseSockets, -1 before it
  std::vector<int> bursts;  // elapsed time of each burst
  std::vector<bool> burstTraced;
  std::map<int, std::deque<ScriptedDatagram>> queues;  // by socket: 0 broadcast, 1 and 2 the slots
  std::map<std::pair<int, int>, int> receives;         // (socket, pass) -> receive calls

 private:
  int sockets_;
};

// Searches scripted for the real dialog and its worker thread.  Each search
// that the dialog starts (Factory) takes the next search queued here, or an
// empty one when none is left, and runs on a ScriptedSearchIo.  A search can
// stop its clock at a given time until the test releases it (or the search
// is cancelled, as a close cancels it), run actions on the worker thread at
// given times, and keep the worker a while after its last window call.
// Copies share one script; it may be read from any thread.
class SearchScript {
 public:
  struct Search {
    std::map<int, std::deque<ScriptedDatagram>> datagrams{};  // by socket
    // The clock stops once this much of the search has passed, until
    // Release() or a cancel; -1: it never stops.
    int holdAt = -1;
    // Run on the worker, each once, in the first pass wait at or after its
    // time.
    std::vector<std::pair<int, std::function<void()>>> actions{};
    // How long the worker stays after the search's last window call (the
    // controls given back) before it ends.
    int lingerMs = 0;
    // Opening the sockets found UDP port 80 refused for lack of permission.
    bool receivePortRefused = false;
    // The broadcast's probes could not be sent (an errno), from the first burst on.
    int broadcastSendError = 0;
  };

  SearchScript();

  void Queue(Search search);
  // Opens a scripted search in place of the sockets (a dialog's
  // DesktopServices::openSearch).
  std::function<std::unique_ptr<discovery::DiscoveryIo>(const discovery::SearchPlan&)> Factory() const;

  // True while a search's clock stands at its hold.
  bool Holding() const;
  void Release();

  // Searches started; the bursts sent and whether the sockets were closed,
  // in the search last started.
  int SearchesStarted() const;
  int Bursts() const;
  bool SocketsClosed() const;

 private:
  struct Shared;
  class Io;
  std::shared_ptr<Shared> shared_;
};

}  // namespace test_support
