// The window's search: its two interface slots and three sockets, run by the
// search engine, with the window's calls at each burst, at a full table and
// at the end.
#pragma once

#include <netinet/in.h>

#include <functional>
#include <memory>
#include <vector>

#include "discovery/list_refresh.h"
#include "discovery/search_engine.h"
#include "discovery/search_sockets.h"
#include "model/dialog_state.h"
#include "platform/ipv4_address_table.h"

namespace discovery {

using namespace model;

// Fills the two interface slots from the address table (in the table's
// order: a further address of the first interface is passed over).  A null
// table stands for a table that could not be read: both slots stay empty.
void EnumerateNics(SearchState& state, const std::vector<platform::Ipv4AddressRow>* table);
// The same with the kernel's table, which is also kept as the state's
// localAddresses.
void EnumerateNics(SearchState& state);

// The arrival check with the state's localAddresses, the two slots searched.
bool SenderOnLink(const SearchState& state, unsigned ifIndex, in_addr sender);

// The window's sockets: the broadcast socket and one for each interface
// slot (an empty slot's included), each reply's sender checked against the
// state's local addresses.  `state` must outlive the sockets.
std::unique_ptr<PosixDiscoveryIo> OpenSearchSockets(const SearchState& state,
                                                    int receiveQueueBytes = kSearchReceiveQueueBytes);

// The worker: the engine's search with a list refresh after each burst and
// the list-full message for each datagram that meets a full table, ended by
// Cancel or closing; then the refresh that asks the versions, the sockets
// closed and the controls given back.  Returns 1.
int RunSearch(MainDialogState& dlg, DiscoveryIo& io, const VersionQuery& query);

}  // namespace discovery
