/*
 * Turns a queued mail into its MIME text. BuildContent writes MIME-Version and then either a
 * single base64 text/plain part or a multipart/mixed entity, with the text part first and each
 * attachment after it. BuildEnvelopeHeaders writes the From, To, Subject, Date and Message-ID
 * lines that go in front of that text. Header values pass through OneLine, so operator text cannot
 * start a new header, and any non-ASCII header text becomes RFC 2047 encoded words built with
 * Base64. Every line the code emits ends in CRLF, and none of the functions keep state between
 * calls.
 */
#include "mail/MailMessage.h"

#include <ctime>

namespace mail {

namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* kCrlf = "\r\n";

// Only bytes 0x20 to 0x7e count as plain, so a tab or any UTF-8 byte sends the text to the
// encoded-word path.
bool IsPlainAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// The length of the UTF-8 sequence that starts with this byte; a stray
// continuation byte or an invalid lead counts as one.
std::size_t SequenceLength(unsigned char lead) {
  // Bytes 0xf8 and above fall through to the next test and count as one byte. A lead byte near the
  // end may claim more bytes than remain, and callers clamp for that.
  if (lead >= 0xf0 && lead < 0xf8) return 4;
  if (lead >= 0xe0) return lead < 0xf0 ? 3 : 1;
  if (lead >= 0xc0) return 2;
  return 1;
}

// Text that may come from an operator must not break a header in two.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
  return out;
}

// The body with every line ending CRLF, so servers and readers agree.
std::string CrlfLines(std::string_view text) {
  std::string out;
  // The reserve adds about one byte in forty for line ends that grow from one byte to two.
  out.reserve(text.size() + text.size() / 40 + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A CR LF pair becomes a single CRLF, and a lone CR or lone LF becomes CRLF too, so
    // "a\r\nb\nc\r" turns into "a\r\nb\r\nc\r\n".
    if (c == '\r') {
      out += kCrlf;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += kCrlf;
    } else {
      out += c;
    }
  }
  return out;
}

std::string TextPart(const TMailMessage& message) {
  // With wrap, the encoded body ends in CRLF, so a boundary line written after it starts on a line
  // of its own.
  return std::string("Content-Type: text/plain; charset=UTF-8") + kCrlf +
         "Content-Transfer-Encoding: base64" + kCrlf + kCrlf + Base64(CrlfLines(message.body), true);
}

// A parameter value for Content-Type/-Disposition: quoted ASCII, or an
// encoded word for anything else (what mail readers understand best).
std::string QuotedParameter(std::string_view value) {
  std::string plain;
  // Quotes and backslashes are escaped. If any byte is still outside printable ASCII, the
  // unescaped value is used as encoded words instead.
  for (char c : OneLine(value)) {
    if (c == '"' || c == '\\') plain += '\\';
    plain += c;
  }
  if (IsPlainAscii(plain)) return "\"" + plain + "\"";
  return "\"" + EncodeHeaderText(value) + "\"";
}

}  // namespace

std::string Base64(std::string_view bytes, bool wrap) {
  std::string out;
  // Each 3 input bytes become 4 characters. A wrapped line holds 19 groups, which is 57 bytes, so
  // each 57 bytes need room for one CRLF.
  out.reserve((bytes.size() + 2) / 3 * 4 + (wrap ? bytes.size() / 57 * 2 + 2 : 0));
  std::size_t lineLength = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned b0 = static_cast<unsigned char>(bytes[i]);
    const unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    const unsigned triple = (b0 << 16) | (b1 << 8) | b2;
    out += kBase64Digits[(triple >> 18) & 63];
    out += kBase64Digits[(triple >> 12) & 63];
    // A short last group pads with '=': one leftover byte gives two digits and "==", and two
    // leftover bytes give three digits and "=".
    out += i + 1 < bytes.size() ? kBase64Digits[(triple >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64Digits[triple & 63] : '=';
    lineLength += 4;
    // 76 is an exact multiple of 4, so every full line is exactly 76 characters long.
    if (wrap && lineLength >= 76) {
      out += kCrlf;
      lineLength = 0;
    }
  }
  if (wrap && lineLength > 0) out += kCrlf;
  return out;
}

std::string EncodeHeaderText(std::string_view utf8) {
  const std::string text = OneLine(utf8);
  if (IsPlainAscii(text)) return text;
  // "=?UTF-8?B?" + 60 base64 characters + "?=" stays within 75: 45 bytes a word.
  constexpr std::size_t kBytesPerWord = 45;
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size()) {
      // Whole UTF-8 sequences are added to a word until the next one would pass 45 bytes. For 200
      // bytes of two-byte characters this gives four words of 44 bytes and one of 24.
      const std::size_t length = SequenceLength(static_cast<unsigned char>(text[end]));
      if (end + length - at > kBytesPerWord) break;
      end += length;
    }
    if (end == at) end = std::min(text.size(), at + 1);
    end = std::min(end, text.size());
    // Words after the first are folded onto continuation lines that begin with a space.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(std::string_view(text).substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

std::string BuildContent(const TMailMessage& message, std::string_view boundary) {
  std::string out = std::string("MIME-Version: 1.0") + kCrlf;
  // Without attachments, the text part's headers follow MIME-Version directly and no boundary is
  // used.
  if (message.attachments.empty()) return out + TextPart(message);
  const std::string b(boundary);
  out += "Content-Type: multipart/mixed; boundary=\"" + b + "\"" + kCrlf + kCrlf;
  out += "This is a multi-part message in MIME format." + std::string(kCrlf);
  out += "--" + b + kCrlf + TextPart(message);
  for (const TMailAttachment& attachment : message.attachments) {
    const std::string type = attachment.contentType.empty() ? "application/octet-stream" : OneLine(attachment.contentType);
    // The same quoted name serves as both the Content-Type name and the Content-Disposition
    // filename.
    const std::string name = QuotedParameter(attachment.fileName.empty() ? "attachment" : attachment.fileName);
    out += "--" + b + kCrlf;
    out += "Content-Type: " + type + "; name=" + name + kCrlf;
    out += "Content-Transfer-Encoding: base64" + std::string(kCrlf);
    out += "Content-Disposition: attachment; filename=" + name + kCrlf + kCrlf;
    out += Base64(attachment.data, true);
  }
  out += "--" + b + "--" + kCrlf;
  return out;
}

std::string RfcDate(long long unixTime) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t time = static_cast<std::time_t>(unixTime);
  std::tm local{};
  localtime_r(&time, &local);
  // tm_gmtoff is in seconds east of UTC. An offset of -210 minutes gives '-', then 03 and 30,
  // printed as "-0330".
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[64];
  // The % 7 and % 12 keep the indexes inside the name tables.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday % 7],
                local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec, offsetMinutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
  return text;
}

std::string AddressOf(std::string_view text) {
  std::string_view address = text;
  // The last '<' is used. If no '>' follows it, the text is rejected rather than read as a bare
  // address.
  const std::size_t open = text.rfind('<');
  if (open != std::string_view::npos) {
    const std::size_t close = text.find('>', open);
    if (close == std::string_view::npos) return {};
    address = text.substr(open + 1, close - open - 1);
  }
  while (!address.empty() && address.front() == ' ') address.remove_prefix(1);
  while (!address.empty() && address.back() == ' ') address.remove_suffix(1);
  const std::size_t at = address.find('@');
  // "Name <a@b>" gives "a@b". Both "a@" and "@b" give an empty result, because the '@' must have
  // text on each side.
  if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return {};
  for (unsigned char c : address) {
    if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == ',') return {};
  }
  return std::string(address);
}

std::string BuildEnvelopeHeaders(const TEnvelope& envelope) {
  std::string to;
  for (const std::string& address : envelope.to) {
    if (!to.empty()) to += ", ";
    to += OneLine(address);
  }
  return "From: " + OneLine(envelope.from) + kCrlf + "To: " + to + kCrlf +
         "Subject: " + EncodeHeaderText(envelope.subject) + kCrlf + "Date: " + RfcDate(envelope.unixTime) + kCrlf +
         "Message-ID: " + OneLine(envelope.messageId) + kCrlf;
}

}  // namespace mail
