// Reading back the mails a test server received: headers, encoded words and
// base64 parts, decoded independently of the code that wrote them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mailtest {

// Decodes base64 by shifting 6 bits per alphabet character into buffer and emitting a byte
// whenever 8 or more bits are waiting. Any other character, including line breaks and '=' padding,
// is skipped, and bits left over at the end are dropped. For example, "TWE" gives 19, 22 and 4: 12
// bits emit 0x4D ('M'), 18 bits emit 0x61 ('a'), and the last 2 zero bits are discarded.
inline std::string DecodeBase64(std::string_view text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else continue;
    // Older bits shift out of the top of the unsigned value and wrap away. Only the lowest bits+8
    // bits are ever read, so this loses nothing.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

// The unfolded value of the first header of that name ("" when none).
inline std::string Header(const std::string& mail, const std::string& name) {
  // The header block ends at the first blank line. Without one, find returns npos and substr takes
  // the whole mail.
  const std::string headers = mail.substr(0, mail.find("\r\n\r\n"));
  std::size_t at = 0;
  while (at < headers.size()) {
    std::size_t end = headers.find("\r\n", at);
    if (end == std::string::npos) end = headers.size();
    // at always starts a line, so this matches only a line that begins with the exact,
    // case-sensitive name followed directly by a colon. "content-type:" or "Content-Type :" does
    // not match.
    if (headers.compare(at, name.size() + 1, name + ":") == 0) {
      std::string value = headers.substr(at + name.size() + 1, end - at - name.size() - 1);
      // A line starting with a space or tab continues the header. It is appended with its leading
      // blank and without the CRLF, so "Subject: a\r\n b" becomes " a b" and then "a b" after the
      // trim below.
      while (end + 2 < headers.size() && (headers[end + 2] == ' ' || headers[end + 2] == '\t')) {
        const std::size_t next = headers.find("\r\n", end + 2);
        const std::size_t stop = next == std::string::npos ? headers.size() : next;
        value += headers.substr(end + 2, stop - end - 2);
        end = stop;
      }
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      return value;
    }
    // Skips the CRLF. When end is the block's size, this moves past the end and stops the loop.
    at = end + 2;
  }
  return {};
}

// A header value with its "=?UTF-8?B?...?=" words decoded (blanks between words dropped).
inline std::string DecodeWords(const std::string& value) {
  std::string out;
  std::size_t at = 0;
  bool lastWasWord = false;
  while (at < value.size()) {
    const std::size_t start = value.find("=?UTF-8?B?", at);
    if (start == std::string::npos) {
      out += value.substr(at);
      break;
    }
    const std::string between = value.substr(at, start - at);
    // Text between two encoded words is dropped only when it is all blanks. Text before the first
    // word, and non-blank text between words, is kept.
    if (!(lastWasWord && between.find_first_not_of(" \t\r\n") == std::string::npos)) out += between;
    const std::size_t end = value.find("?=", start + 10);
    // Only the B form with the exact "UTF-8" spelling is recognised. The decoded bytes are
    // appended as they are.
    out += DecodeBase64(value.substr(start + 10, end - start - 10));
    at = end + 2;
    lastWasWord = true;
  }
  return out;
}

struct TPart {
  std::string headers;
  std::string body;  // decoded when base64
};

// The leaf parts of a mail (the mail itself when it is not multipart).
inline std::vector<TPart> Parts(const std::string& mail) {
  const std::string type = Header(mail, "Content-Type");
  const std::size_t split = mail.find("\r\n\r\n");
  const std::string body = split == std::string::npos ? std::string() : mail.substr(split + 4);
  std::vector<TPart> parts;
  // A mail counts as multipart only when Content-Type carries a quoted boundary parameter.
  const std::size_t b = type.find("boundary=\"");
  if (b == std::string::npos) {
    TPart part{mail.substr(0, split), body};
    if (Header(mail, "Content-Transfer-Encoding") == "base64") part.body = DecodeBase64(body);
    parts.push_back(part);
    return parts;
  }
  const std::string boundary = "--" + type.substr(b + 10, type.find('"', b + 10) - b - 10);
  std::size_t at = body.find(boundary);
  while (at != std::string::npos) {
    at += boundary.size();
    // "--" straight after a delimiter marks the closing delimiter and ends the scan.
    if (body.compare(at, 2, "--") == 0) break;
    const std::size_t next = body.find(boundary, at);
    // Skips the CRLF after the delimiter line. The piece runs up to the next delimiter, so it
    // still holds the CRLF in front of that delimiter.
    const std::string piece = body.substr(at + 2, next - at - 2);
    const std::size_t pieceSplit = piece.find("\r\n\r\n");
    TPart part{piece.substr(0, pieceSplit), piece.substr(pieceSplit + 4)};
    // A blank line is appended to the part's headers so that Header sees them as a complete header
    // block.
    if (Header(part.headers + "\r\n\r\n", "Content-Transfer-Encoding") == "base64") part.body = DecodeBase64(part.body);
    parts.push_back(part);
    at = next;
  }
  return parts;
}

}  // namespace mailtest
