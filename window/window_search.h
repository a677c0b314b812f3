// The window's side of the search: the search plan it fills from the dialog's
// state, the worker's run (the discovery with a list refresh after each
// burst, then the refresh that asks the versions), and the list refresh
// itself.  Everything here reaches the window through the window calls
// only, so it is tested without Qt.
#pragma once

#include "window/main_dialog_state.h"
#include <vector>

#include "discovery/search_plan.h"
#include "platform/ipv4_address_table.h"

// The window's plan: its two interface slots (an empty slot's included) and
// the local addresses recorded with them (EnumerateNics).
discovery::SearchPlan WindowSearchPlan(const model::SearchState& state);

// Fills the window's two interface slots from the address table (in the
// table's order: a further address of the first interface is passed over).
// A null table stands for a table that could not be read: both slots stay
// empty.
void EnumerateNics(model::SearchState& state, const std::vector<platform::Ipv4AddressRow>* table);
// The same with the kernel's table, which is also kept as the state's
// localAddresses.
void EnumerateNics(model::SearchState& state);

// The plan of the dialog's search: its two interface slots (filled by the
// Search click), the password as the window keeps it on each keystroke,
// read afresh at each camera exchange, the dialog's stop token, and
// `conversation` with the cameras.
discovery::SearchPlan DialogSearchPlan(MainDialogState& dlg,
                                       camera::CameraConversation conversation = camera::HttpConversation());

// A failed connection's report as the window shows it: a message box owned
// by the dialog, which the caller waits for.
void ShowConnectionReport(MainDialogState& dlg, const camera::ConnectionReport& report);

// The window's version query on `plan`: a camera renamed by its mode has its
// Model cell rewritten at once.
camera::VersionQuery WindowVersionQuery(MainDialogState& dlg, const discovery::SearchPlan& plan);

// The list refresh: shows the device table in the list and the status line,
// writing a cell or the status only when its text differs.  With
// queryVersions, each camera's firmware version is fetched on `plan` between
// its first four cells and its Version cell.
void RefreshDeviceList(MainDialogState& dlg, bool queryVersions, const discovery::SearchPlan& plan);

// The worker: the discovery on `plan` with a list refresh after each burst
// and the list-full message for each datagram that meets a full table, ended
// by Cancel or closing; then the refresh that asks the versions (when a
// password was typed), the sockets closed and the controls given back.
void RunWindowSearch(MainDialogState& dlg, discovery::DiscoveryIo& io, const discovery::SearchPlan& plan);
