#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform::net {

class CurlTransfer;

// One libcurl easy handle kept between transfers on the transfer loop. The
// options every transfer shares are set once; its callbacks reach the
// transfer using it now through `transfer`, and the few options a session may
// change are remembered, so an unchanged value is not set again.
class CurlHandle {
public:
  // Null when libcurl cannot make a handle.
  static std::unique_ptr<CurlHandle> make();
  explicit CurlHandle(void* easy) : easy_(easy) {}
  ~CurlHandle();
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;

  void* easy() const { return easy_; }
  // Back to libcurl's defaults: the shared options must be set again.
  void reset();

  CurlTransfer* transfer = nullptr;
  bool configured = false;
  bool socketsTracked = false;  // the transfer loop opens and closes its sockets
  long maximumRedirects = -1;
  std::optional<std::string> caFile;
  char errorBuffer[256] = {};

private:
  void* easy_;
};

}  // namespace platform::net
