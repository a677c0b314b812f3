#include "discovery/search_plan.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "platform/trace.h"

namespace discovery {

namespace {

std::vector<unsigned> SearchedIndexes(const SearchPlan& plan) {
  std::vector<unsigned> searched;
  for (const SearchInterface& i : plan.interfaces) searched.push_back(i.index);
  return searched;
}

bool IsThisHost(const std::vector<platform::Ipv4AddressRow>& local, in_addr sender) {
  if ((ntohl(sender.s_addr) >> 24) == 127) return true;
  for (const platform::Ipv4AddressRow& row : local)
    if (row.address.s_addr == sender.s_addr) return true;
  return false;
}

// SenderReachOf with the plan's searched interfaces listed beforehand.
model::SenderReach Reach(const SearchPlan& plan, const std::vector<unsigned>& searched, unsigned ifIndex,
                         in_addr sender) {
  if (IsThisHost(plan.localAddresses, sender)) return model::SenderReach::NotOnLink;
  const auto isSearched = [&searched](unsigned index) {
    return index != 0 && std::find(searched.begin(), searched.end(), index) != searched.end();
  };
  // A datagram whose interface is not known could have come by any link: a
  // connection to its sender could not be tied to the one it came by.
  if (ifIndex == 0) return model::SenderReach::NotOnLink;
  if (isSearched(ifIndex))
    for (const platform::Ipv4AddressRow& row : plan.localAddresses) {
      // A prefix of 0 is no subnet: it would take in every address.
      if (row.ifIndex == ifIndex && row.prefixLength > 0 &&
          platform::InSubnet(sender, row.address, row.prefixLength))
        return model::SenderReach::OnLink;
    }
  for (const platform::Subnet& subnet : plan.allowedSubnets)
    if (platform::InSubnet(sender, subnet.address, subnet.prefixLength)) return model::SenderReach::AllowedSubnet;
  return model::SenderReach::NotOnLink;
}

}  // namespace

model::SenderReach SenderReachOf(const SearchPlan& plan, unsigned ifIndex, in_addr sender) {
  return Reach(plan, SearchedIndexes(plan), ifIndex, sender);
}

std::unique_ptr<PosixDiscoveryIo> OpenSearchSockets(const SearchPlan& plan) {
  // Every datagram is judged: the searched interfaces are listed once.
  return std::make_unique<PosixDiscoveryIo>(
      plan.interfaces,
      [&plan, searched = SearchedIndexes(plan)](unsigned ifIndex, in_addr sender) {
        return Reach(plan, searched, ifIndex, sender);
      },
      plan.receiveQueueBytes, plan.broadcastByInterface);
}

DiscoveryEnd Discover(const SearchPlan& plan, DiscoveryIo& io, model::DeviceTable& table, SearchHooks hooks) {
  if (plan.onlySearchedInterfaces) {
    // Taken out first, because the wrapper goes into the same field and still has to call the
    // front end's own test.
    auto accept = std::move(hooks.accept);
    hooks.accept = [&plan, accept](int socket, const Arrival& arrival) {
      if (accept && !accept(socket, arrival)) return false;
      // Interface sockets need no filter, and a datagram whose interface is unknown is let
      // through.
      if (socket > 0 || arrival.ifIndex == 0) return true;
      return std::any_of(plan.interfaces.begin(), plan.interfaces.end(),
                         [&](const SearchInterface& i) { return i.index == arrival.ifIndex; });
    };
  }
  if (plan.stop != nullptr) {
    auto stop = std::move(hooks.stop);
    // Either side can end the search; an empty front-end hook counts as no.
    hooks.stop = [&plan, stop] { return plan.stop->Stopped() || (stop && stop()); };
  }
  return RunDiscovery(table, io, hooks);
}

camera::CameraExchange PlanExchange(const SearchPlan& plan) {
  const camera::CameraAccess access{plan.readPassword, plan.stop, plan.conversation};
  return [access](const camera::CameraTarget& target, const char* parameter, char* value, size_t capacity) {
    return camera::QueryCamera(target, access, parameter, value, capacity);
  };
}

camera::VersionQuery PlanVersionQuery(const SearchPlan& plan) {
  camera::VersionQuery query;
  query.exchange = PlanExchange(plan);
  const platform::StopToken* stop = plan.stop;
  // Holds the token's pointer, not the plan; without a token nothing is ever cancelled.
  query.cancelled = [stop] { return stop != nullptr && stop->CancelRequested(); };
  return query;
}

}  // namespace discovery
