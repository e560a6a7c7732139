/*
 * Translates host errno values into the socket-layer numbers of NetError.h and gives short texts
 * for logs. NetErrorFromErrno is a plain switch in which several errno values may share one
 * number. NetErrorText has its own wording only for the codes the servers and tools commonly
 * print, and gives every other code as a number.
 */
#include "platform/net/NetError.h"

#include <cerrno>
#include <cstring>

namespace platform::net {

int NetErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kNetOk;
    case EINTR:
      return kNetInterrupted;
    // Both permission errors share one number, so callers cannot tell them apart afterwards.
    case EACCES:
    case EPERM:
      return kNetAccessDenied;
    case EFAULT:
      return kNetFault;
    case EINVAL:
      return kNetInvalid;
    case EMFILE:
    case ENFILE:
      return kNetTooManyOpen;
    // EAGAIN, EWOULDBLOCK and a started connect all become kNetWouldBlock, the value callers
    // compare against; kNetInProgress is never produced here.
    case EAGAIN:
      return kNetWouldBlock;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
      return kNetWouldBlock;
#endif
    // A non-blocking connect that has started is "would block" to callers.
    case EINPROGRESS:
      return kNetWouldBlock;
    case EALREADY:
      return kNetAlready;
    case ENOTSOCK:
    case EBADF:
      return kNetNotSocket;
    case EMSGSIZE:
      return kNetMessageSize;
    case ENOPROTOOPT:
      return kNetNoProtocolOption;
    case EOPNOTSUPP:
      return kNetNotSupported;
    case EAFNOSUPPORT:
      return kNetAddressFamily;
    case EADDRINUSE:
      return kNetAddressInUse;
    case EADDRNOTAVAIL:
      return kNetAddressNotAvailable;
    case ENETDOWN:
      return kNetDown;
    case ENETUNREACH:
      return kNetUnreachable;
    case ECONNABORTED:
      return kNetConnectionAborted;
    // EPIPE, which a send reports after the peer has gone, counts as the same reset.
    case ECONNRESET:
    case EPIPE:
      return kNetConnectionReset;
    case ENOBUFS:
    case ENOMEM:
      return kNetNoBuffers;
    case EISCONN:
      return kNetIsConnected;
    case ENOTCONN:
      return kNetNotConnected;
    case ESHUTDOWN:
      return kNetShutdown;
    case ETIMEDOUT:
      return kNetTimedOut;
    case ECONNREFUSED:
      return kNetRefused;
    case EHOSTDOWN:
      return kNetHostDown;
    case EHOSTUNREACH:
      return kNetHostUnreachable;
    // An unmatched value keeps its host meaning, and NetErrorText then prints it as "socket error
    // N".
    default:
      return err;
  }
}

std::string NetErrorText(int code) {
  switch (code) {
    case kNetOk:
      return "no error";
    case kNetWouldBlock:
      return "operation would block";
    case kNetUnreachable:
      return "network unreachable";
    case kNetHostUnreachable:
      return "host unreachable";
    case kNetConnectionReset:
      return "connection reset";
    case kNetNotConnected:
      return "not connected";
    case kNetTimedOut:
      return "timed out";
    case kNetRefused:
      return "connection refused";
    case kNetAddressInUse:
      return "address in use";
    case kNetInvalid:
      return "invalid argument";
    // Codes without their own text fall here: kNetRefused gives "connection refused", but
    // kNetHostDown gives "socket error 10064".
    default:
      return "socket error " + std::to_string(code);
  }
}

}  // namespace platform::net
