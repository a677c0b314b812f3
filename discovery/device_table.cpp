/*
 * Clears the search state and looks for a text within a model name.
 */
#include "discovery/device_table.h"

#include <cstddef>
#include <cstring>

void ClearSearchState(SearchState& state) {
  // Declaration order decides what is zeroed: everything from broadcastSocket through devices.
  char* first = reinterpret_cast<char*>(&state.broadcastSocket);
  char* last = reinterpret_cast<char*>(&state.devices) + sizeof state.devices;
  std::memset(first, 0, static_cast<size_t>(last - first));
}

bool ModelContains(const char* model, const char* part) { return std::strstr(model, part) != nullptr; }
