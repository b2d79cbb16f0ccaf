#pragma once

#include <openssl/ssl.h>

namespace platform::net {

// A client TLS context with the settings every stream of ours uses (TLS 1.2 at
// least, partial writes, an unexpected EOF read as a plain end). With
// `verifyPeer` false the chain is left to the caller to judge after the handshake.
SSL_CTX* newClientTlsContext(bool verifyPeer);

}  // namespace platform::net
