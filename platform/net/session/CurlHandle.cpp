/*
 * Makes, resets and frees one libcurl easy handle; a reset also forgets the remembered options, so
 * that a value libcurl has dropped is not taken as still set.
 */
#include "platform/net/session/CurlHandle.hpp"

#include <curl/curl.h>

namespace platform::net {

static_assert(sizeof(CurlHandle::errorBuffer) >= CURL_ERROR_SIZE);

std::unique_ptr<CurlHandle> CurlHandle::make() {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return nullptr;
  return std::make_unique<CurlHandle>(easy);
}

CurlHandle::~CurlHandle() { curl_easy_cleanup(easy_); }

void CurlHandle::reset() {
  curl_easy_reset(easy_);
  configured = false;
  socketsTracked = false;
  maximumRedirects = -1;
  caFile.reset();
}

}  // namespace platform::net
