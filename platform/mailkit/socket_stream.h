// The real stream: TCP with time-outs and TLS over OpenSSL (TLS 1.2 or later, certificate
// chain and host name or IP address verified, never a plain-text fallback).
#pragma once

#include "platform/mailkit/stream.h"

namespace mailkit {

// Resolves the host, connects within the connect time-out and, for implicit TLS, completes
// the handshake. Failures: HostNotFound, Refused, Timeout, Tls, Io.
ConnectResult ConnectStream(const ConnectRequest& request);

}  // namespace mailkit
