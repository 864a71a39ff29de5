// A mail as the program's modules hand it to the mail queue, and its MIME
// form. Plain C++: no database, no network.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mail {

struct TMailAttachment {
  std::string fileName;     // UTF-8
  std::string contentType;  // "application/pdf"; empty: application/octet-stream
  std::string data;         // the bytes
};

struct TMailMessage {
  std::vector<std::string> to;  // addresses; empty -> the Mail/to setting
  std::string subject;          // UTF-8
  std::string body;             // UTF-8 plain text
  std::vector<TMailAttachment> attachments;
  std::string origin;  // "alert", "schedule", "test": for the log line
};

// Base64 of the bytes; with wrap, lines of 76 characters ending in CRLF.
std::string Base64(std::string_view bytes, bool wrap = false);

// A header value as RFC 2047 encoded words when it holds anything but
// printable ASCII (whole UTF-8 characters per word, each word short enough
// for a header line); otherwise as it is.
std::string EncodeHeaderText(std::string_view utf8);

// The MIME entity of the message without the envelope headers (From, To,
// Subject, Date): "MIME-Version", the content headers and the body, CRLF line
// ends. A text part alone, or multipart/mixed with the attachments in base64.
// boundary must not occur in the content (base64 and the chosen text part
// never hold "=_").
std::string BuildContent(const TMailMessage& message, std::string_view boundary);

struct TEnvelope {
  std::string from;
  std::vector<std::string> to;
  std::string subject;  // UTF-8
  long long unixTime = 0;
  std::string messageId;  // "<...@...>"
};
// The header lines that go before BuildContent's text, ending in CRLF.
std::string BuildEnvelopeHeaders(const TEnvelope& envelope);

// "Sat, 05 Dec 2026 14:03:22 +0200" in the computer's time zone.
std::string RfcDate(long long unixTime);

// The address in "Name <a@b>" or "a@b" form; empty when it does not look
// like one (no "@", blanks or line breaks inside).
std::string AddressOf(std::string_view text);

}  // namespace mail
