#include "platform/mailkit/net_status.h"

namespace mailkit {

std::string DescribeFailure(const NetStatus& status) {
    switch (status.failure) {
        case Failure::None:
            return {};
        case Failure::HostNotFound:
            return "WSAHOST_NOT_FOUND: The host name has no address.";
        case Failure::Refused:
            return "Nothing is listening at the remote host:port";
        case Failure::Timeout:
            return "Socket operation timeout.";
        case Failure::Closed:
            return status.detail.empty() ? "The server closed the connection." : status.detail;
        case Failure::Tls:
        case Failure::Io:
        case Failure::Protocol:
            break;
    }
    return status.detail;
}

}  // namespace mailkit
