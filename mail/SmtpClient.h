// One mail to an SMTP server through libcurl. Blocking; safe to call from any
// thread (each call has its own handle).
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "mail/MailSettings.h"

namespace mail {

struct TSendResult {
  bool sent = false;
  // The server or the connection failed (not this mail): the others would
  // fail the same way now.
  bool serverFailed = false;
  std::string error;  // libcurl's text and the server's last answer
};

// Sends the whole message text (headers and content, CRLF line ends) to the
// recipients' addresses. Gives up after the connect and transfer time-outs,
// or soon after *cancel turns true (a program shutting down).
TSendResult SendSmtp(const TMailSettings& settings, const std::vector<std::string>& recipients,
                     std::string_view messageText, const std::atomic<bool>* cancel = nullptr);

}  // namespace mail
