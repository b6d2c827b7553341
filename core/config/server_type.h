// The account's SERVERTYPE column: protocol and transport security of its mail server.
#pragma once

namespace server_type {
inline constexpr int kImap = 0;
inline constexpr int kImapTls = 1;       // implicit TLS
inline constexpr int kImapStartTls = 2;  // STARTTLS on the plain port
inline constexpr int kPop3 = 3;
inline constexpr int kPop3Tls = 4;  // implicit TLS

inline constexpr bool IsPop3(int type) {
    return type == kPop3 || type == kPop3Tls;
}
}  // namespace server_type
