// The one search plan of every front end (the window, norva-discover,
// norva-search-cli): which interfaces are searched, to which cameras the
// password may go, where the password comes from and what stops the search.
// A front end fills a plan, opens its sockets, runs the discovery on it and
// then, with a password, the version step; what it hears (datagrams, cells,
// the reports of failed connections as data) it renders in its own form.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_exchange.h"
#include "camera/version_collection.h"
#include "discovery/search_engine.h"
#include "discovery/search_sockets.h"
#include "model/device_table.h"
#include "platform/ipv4_address_table.h"
#include "platform/network_interfaces.h"
#include "platform/stop_token.h"

namespace discovery {

struct SearchPlan {
  // The interfaces searched, a socket each beside the broadcast socket.
  std::vector<SearchInterface> interfaces;
  // This host's addresses with their subnets, read when the plan was made.
  // A camera connection (and so the password) goes only to a sender inside
  // the subnet of the searched interface its reply came in by, or inside one
  // of `allowedSubnets`; never to this host itself.
  std::vector<platform::Ipv4AddressRow> localAddresses;
  std::vector<platform::Subnet> allowedSubnets;
  // The broadcast socket hears every interface: with this set, a reply that
  // came in by an interface that is not searched is left out.
  bool onlySearchedInterfaces = false;
  // Each interface's socket sends the limited broadcast out of its own
  // interface, as well as its multicast (norva-discover): the broadcast
  // reaches every searched link, also one without a default route.  Without
  // it, the one broadcast socket sends it by the routing table.
  bool broadcastByInterface = false;
  int receiveQueueBytes = kSearchReceiveQueueBytes;
  // The admin password, read afresh for every camera exchange.
  std::function<std::string()> readPassword;
  // Cancel ends the discovery and starts no further camera exchange; close
  // also abandons the exchange in flight.  Must outlive the search.
  const platform::StopToken* stop = nullptr;
  // How a camera is talked to once an exchange may go ahead.
  camera::CameraConversation conversation = camera::HttpConversation();
};

// How a camera connection may reach a reply's `sender`, heard on interface
// `ifIndex` (0 when not known), the one rule of every front end:
//
// - OnLink: the datagram came in by a searched interface and `sender` lies
//   in the subnet of one of that interface's addresses.  A prefix of 0 is no
//   subnet.
// - AllowedSubnet: otherwise, `sender` lies in one of `allowedSubnets`.
// - NotOnLink: anything else; always a datagram whose interface is not known
//   (a connection could not be tied to the link it came by), and this host
//   itself (one of its addresses, or any of 127/8): a local process could
//   answer from there to catch the password.
model::SenderReach SenderReachOf(const SearchPlan& plan, unsigned ifIndex, in_addr sender);

// The plan's sockets: the broadcast socket and one for each interface, each
// reply's sender judged by SenderReachOf.  `plan` must outlive the sockets.
std::unique_ptr<PosixDiscoveryIo> OpenSearchSockets(const SearchPlan& plan);

// The discovery on the plan: RunDiscovery with the plan's interface filter,
// ended by the stop token (cancel or close) besides the front end's own
// hooks.  The sockets stay open.
DiscoveryEnd Discover(const SearchPlan& plan, DiscoveryIo& io, model::DeviceTable& table, SearchHooks hooks);

// One camera exchange on the plan: QueryCamera with the plan's password, stop
// token and conversation.
camera::CameraExchange PlanExchange(const SearchPlan& plan);

// The version step's query on the plan: the plan's exchange, and no camera
// and no exchange started once a cancel is seen (camera/version_collection.h
// runs it in turn or in parallel).
camera::VersionQuery PlanVersionQuery(const SearchPlan& plan);

}  // namespace discovery
