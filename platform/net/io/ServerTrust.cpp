/*
 * Checks a server's certificate chain with OpenSSL against the system's roots and one optional
 * extra CA file. evaluate() decodes the certificates, borrows the cached store and returns nothing
 * when the chain holds, or a TLS error that says why not. The store is built on first use and kept
 * until setExtraCAFile() replaces the cache entry.
 */
#include "platform/net/io/ServerTrust.hpp"
#include "platform/foundation/Slot.hpp"
#include "platform/net/http/URLText.hpp"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace platform::net {

namespace {

struct StoreCache {
  std::optional<std::string> extraCAFile;
  std::shared_ptr<X509_STORE> store;  // rebuilt when the extra CA changes
};

Slot<StoreCache>& cache() {
  static Slot<StoreCache> instance;
  return instance;
}

std::shared_ptr<X509_STORE> makeStore(const std::optional<std::string>& extraCAFile) {
  std::shared_ptr<X509_STORE> store(X509_STORE_new(), X509_STORE_free);
  if (!store) return nullptr;
  X509_STORE_set_default_paths(store.get());
  // A file that cannot be loaded is passed over and the system's roots still apply. The error
  // queue is per thread and is emptied so that a later OpenSSL call there does not pick up this
  // failure.
  if (extraCAFile && X509_STORE_load_file(store.get(), extraCAFile->c_str()) != 1) {
    ERR_clear_error();
  }
  return store;
}

// The returned pointer shares ownership, so a check in progress keeps its store when
// setExtraCAFile() swaps the entry. A store that could not be made is tried again on the next
// call.
std::shared_ptr<X509_STORE> currentStore() {
  return cache().with([](StoreCache& c) {
    if (!c.store) c.store = makeStore(c.extraCAFile);
    return c.store;
  });
}

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

X509Ptr decode(const std::vector<std::uint8_t>& der) {
  // d2i_X509 moves the pointer it is given, hence a local copy. The result is null when the bytes
  // do not parse.
  const unsigned char* cursor = der.data();
  return X509Ptr(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())), X509_free);
}

NetworkError trustError(std::string message, int code = 0) {
  return NetworkError{NetworkError::Kind::tls, code, std::move(message)};
}

}  // namespace

void ServerTrust::setExtraCAFile(std::optional<std::string> path) { cache().set(StoreCache{std::move(path), nullptr}); }

std::optional<std::string> ServerTrust::extraCAFile() { return cache().get().extraCAFile; }

std::optional<NetworkError> ServerTrust::evaluate(const std::optional<std::string>& host) const {
  if (certificates.empty()) return trustError("no server certificate");
  auto leaf = decode(certificates.front());
  if (!leaf) return trustError("unreadable server certificate");
  // Owns the certificates pushed below, which is why each is released from its own pointer.
  std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> chain(
      sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); });
  // Starts at 1 because the leaf is passed separately. These certificates only help to build a
  // path and do not count as roots.
  for (std::size_t i = 1; i < certificates.size(); ++i) {
    auto cert = decode(certificates[i]);
    if (!cert) return trustError("unreadable certificate in the chain");
    sk_X509_push(chain.get(), cert.release());
  }

  auto store = currentStore();
  if (!store) return trustError("no trust store");
  // Declared after the store, leaf and chain it borrows, so it is destroyed before them.
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), chain.get()) != 1) {
    return trustError("cannot set up verification");
  }
  // Applies OpenSSL's rules for a certificate used by a TLS server.
  X509_STORE_CTX_set_default(context.get(), "ssl_server");
  // Without a host, or with an empty one, only the chain is checked. An IP address needs its own
  // call because certificates list addresses apart from DNS names.
  if (host && !host->empty()) {
    auto* param = X509_STORE_CTX_get0_param(context.get());
    const int set = isIPAddress(*host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host->c_str())
                                       : X509_VERIFY_PARAM_set1_host(param, host->c_str(), host->size());
    if (set != 1) return trustError("cannot verify against host " + *host);
  }
  if (X509_verify_cert(context.get()) == 1) return std::nullopt;
  const int error = X509_STORE_CTX_get_error(context.get());
  ERR_clear_error();
  return trustError(X509_verify_cert_error_string(error), error);
}

}  // namespace platform::net
