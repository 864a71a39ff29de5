/*
 * Checks the mail text encoders against decoders in the test support: Base64 against the standard
 * vectors and with line wrapping, header text split into encoded words that each decode to whole
 * UTF-8 characters, MIME content with text and attachments, and taking an address out of a
 * recipient string. Each test feeds fixed inputs and compares decoded results, so the encoders and
 * the decoders must agree on format.
 */
#include "mail/MailMessage.h"

#include <gtest/gtest.h>

#include "tests/mail/MailTestSupport.h"

namespace {

TEST(MailMessageTest, Base64MatchesTheStandardVectors) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  // Without the second argument no line breaks are added, so the output equals the vector exactly.
  for (const auto& c : cases) EXPECT_EQ(mail::Base64(c.in), c.out) << c.in;
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  const std::string wrapped = mail::Base64(bytes, true);
  // Each line, the last included, must end in CRLF and be at most 76 characters before it; a
  // missing final CRLF fails the ASSERT.
  for (std::size_t at = 0, end; at < wrapped.size(); at = end + 2) {
    end = wrapped.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - at, 76u);
  }
  EXPECT_EQ(mailtest::DecodeBase64(wrapped), bytes);
}

TEST(MailMessageTest, HeaderTextIsEncodedInWholeCharactersAndNeverBreaksTheHeader) {
  EXPECT_EQ(mail::EncodeHeaderText("Dialtrove alert"), "Dialtrove alert");
  // A line break from an operator's rule name must not start a header of its own.
  EXPECT_EQ(mail::EncodeHeaderText("a\r\nBcc: x@y"), "a  Bcc: x@y");
  const std::string bulgarian =
      "Dialtrove alert: Нощни разговори в чужбина — вътрешен 201, и още малко текст за дълъг ред";
  const std::string encoded = mail::EncodeHeaderText(bulgarian);
  EXPECT_EQ(mailtest::DecodeWords(encoded), bulgarian);
  std::size_t at = 0;
  while (at < encoded.size()) {
    std::size_t end = encoded.find("\r\n ", at);
    if (end == std::string::npos) end = encoded.size();
    const std::string word = encoded.substr(at, end - at);
    EXPECT_LE(word.size(), 75u) << word;
    // Each word decodes to whole UTF-8 characters on its own.
    const std::string decoded = mailtest::DecodeBase64(word.substr(10, word.size() - 12));
    ASSERT_FALSE(decoded.empty());
    // The first decoded byte is not of the form 10xxxxxx, so no word starts inside a multibyte
    // character.
    EXPECT_NE(static_cast<unsigned char>(decoded.front()) & 0xc0, 0x80u) << word;
    // Words are joined by CRLF and a space, three bytes skipped to reach the next word.
    at = end == encoded.size() ? end : end + 3;
  }
}

TEST(MailMessageTest, ContentCarriesTextAndAttachmentsThatDecodeBack) {
  mail::TMailMessage message;
  message.subject = "s";
  message.body = "Първи ред\nsecond line\r\nthird";
  std::string binary;
  for (int i = 0; i < 1000; ++i) binary += static_cast<char>(i * 7);
  message.attachments = {{"отчет.pdf", "application/pdf", binary}, {"calls.csv", "", "a,b\n1,2\n"}};
  const std::string content = mail::BuildContent(message, "=_b1");
  const std::string mailText = "Subject: s\r\n" + content;
  const auto parts = mailtest::Parts(mailText);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_NE(parts[0].headers.find("text/plain; charset=UTF-8"), std::string::npos);
  // A bare LF in the body becomes CRLF and an existing CRLF stays as it is.
  EXPECT_EQ(parts[0].body, "Първи ред\r\nsecond line\r\nthird");
  EXPECT_EQ(parts[1].body, binary);
  EXPECT_NE(parts[1].headers.find("application/pdf"), std::string::npos);
  EXPECT_NE(mailtest::DecodeWords(parts[1].headers).find("отчет.pdf"), std::string::npos);
  EXPECT_EQ(parts[2].body, "a,b\n1,2\n");
  // An attachment with an empty type is sent as application/octet-stream.
  EXPECT_NE(parts[2].headers.find("application/octet-stream"), std::string::npos);

  message.attachments.clear();
  // Without attachments the content holds only the text part.
  const auto single = mailtest::Parts("Subject: s\r\n" + mail::BuildContent(message, "=_b1"));
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].body, "Първи ред\r\nsecond line\r\nthird");
}

TEST(MailMessageTest, AddressesAreTakenOnlyWhenTheyLookLikeOne) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"ops@example.com", "ops@example.com"},
               {"Night Desk <night@example.com>", "night@example.com"},
               {"  a@b  ", "a@b"},
               {"no-at-sign", ""},
               {"@example.com", ""},
               {"a@", ""},
               {"a b@example.com", ""},
               {"x@y>\r\nRCPT TO:<z@w", ""},
               {"Name <broken@example.com", ""}};
  for (const auto& c : cases) EXPECT_EQ(mail::AddressOf(c.in), c.out) << c.in;
}

}  // namespace
