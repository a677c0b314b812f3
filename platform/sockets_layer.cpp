#include "platform/sockets_layer.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<SocketsLayerFault> g_fault{SocketsLayerFault::None};
}

SocketsLayerStart StartSocketsLayer(std::uint16_t requestedVersion) {
  switch (g_fault.load()) {
    case SocketsLayerFault::StartFails:
      return {10091 /* the layer is not ready */, 0};
    case SocketsLayerFault::WrongVersion:
      return {0, 0x0202};
    case SocketsLayerFault::None:
      break;
  }
  return {0, requestedVersion};
}

void CleanupSocketsLayer() {}

bool SocketsLayerInit() {
  const SocketsLayerStart start = StartSocketsLayer(0x0101);
  return start.result == 0 && start.version == 0x0101;
}

void SetSocketsLayerFaultForTests(SocketsLayerFault fault) { g_fault = fault; }

}  // namespace platform
