// Start-up of the sockets layer.  POSIX sockets need no start-up, so it
// always succeeds with version 1.1.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

struct SocketsLayerStart {
  int result;             // 0 when the layer started
  std::uint16_t version;  // the version the layer offers, 0x0101 normally
};

// Stands in for WSAStartup(0x0101).
SocketsLayerStart StartSocketsLayer(std::uint16_t requestedVersion);
// A start-up as the program's objects are handed it (StartSocketsLayer, or a
// test's that fails).
using SocketsLayerStarter = std::function<SocketsLayerStart(std::uint16_t requestedVersion)>;
// Stands in for WSACleanup.
void CleanupSocketsLayer();
// The application object's start-up: true when the layer started at 1.1.
bool SocketsLayerInit(const SocketsLayerStarter& start = StartSocketsLayer);

}  // namespace platform
