/*
 * Reports success and echoes the requested version, so SocketsLayerInit can fail only with a
 * different starter passed in.
 */
#include "platform/sockets_layer.h"

namespace platform {

SocketsLayerStart StartSocketsLayer(std::uint16_t requestedVersion) { return {0, requestedVersion}; }

void CleanupSocketsLayer() {}

bool SocketsLayerInit(const SocketsLayerStarter& start) {
  const SocketsLayerStart started = start(0x0101);
  return started.result == 0 && started.version == 0x0101;
}

}  // namespace platform
