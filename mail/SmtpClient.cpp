/*
 * Sends one message through libcurl's SMTP support. It checks the settings, builds the recipient
 * list and sets up a fresh easy handle with the URL, security mode, account, time-outs and a read
 * callback that feeds the message text, then performs the transfer. The outcome is sorted into
 * sent, a server failure (so a caller can hold back the other mails) or a failure of this mail
 * alone, with libcurl's text and the server's reply code in the error. An optional cancel flag is
 * polled through libcurl's progress callback to cut a transfer short.
 */
#include "mail/SmtpClient.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "mail/MailMessage.h"

namespace mail {

namespace {

// curl_global_init must run once per process before any handle is made; call_once makes concurrent
// first senders wait for that single call.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TUpload {
  std::string_view text;
  std::size_t at = 0;
};

// libcurl calls this again and again, and each call copies at most size*count bytes from position
// "at"; returning 0 ends the upload. For example, a 10000-byte text with 4096 bytes of room goes
// out as 4096, 4096, 1808 and then 0.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<TUpload*>(user);
  const std::size_t room = size * count;
  const std::size_t left = upload->text.size() - upload->at;
  const std::size_t n = std::min(room, left);
  std::memcpy(buffer, upload->text.data() + upload->at, n);
  upload->at += n;
  return n;
}

// These codes point at the server or the connection rather than at this mail. Any other code, such
// as a rejected recipient, counts against this mail only.
bool IsServerFailure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_LOGIN_DENIED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_AUTH_ERROR:
      return true;
    default:
      return false;
  }
}

// A non-zero return makes libcurl abort the transfer with a code that IsServerFailure does not
// list, so a cancelled send counts as a failure of this mail unless the last reply was 421.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel && cancel->load() ? 1 : 0;
}

struct TCurlFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

TSendResult SendSmtp(const TMailSettings& settings, const std::vector<std::string>& recipients,
                     std::string_view messageText, const std::atomic<bool>* cancel) {
  TSendResult result;
  // Settings that cannot send anything are flagged as a server failure, since every mail would
  // fail the same way.
  if (const std::string problem = settings.Problem(); !problem.empty()) {
    result.serverFailed = true;
    result.error = problem;
    return result;
  }
  std::unique_ptr<curl_slist, TListFree> rcpt;
  for (const std::string& recipient : recipients) {
    const std::string address = AddressOf(recipient);
    if (address.empty()) continue;
    // On success curl_slist_append returns the head of the list. On failure it returns null and
    // the old list stays owned by rcpt, which frees it on return.
    curl_slist* next = curl_slist_append(rcpt.get(), ("<" + address + ">").c_str());
    if (!next) {
      result.error = "out of memory";
      return result;
    }
    // The release comes first because reset(next) would otherwise free the old head, which is the
    // same list that next still points into.
    rcpt.release();
    rcpt.reset(next);
  }
  // When no recipient yields an address, only this mail fails; serverFailed stays false.
  if (!rcpt) {
    result.error = "no recipient address";
    return result;
  }
  GlobalInit();
  std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
  if (!curl) {
    result.error = "libcurl could not start";
    return result;
  }
  const bool tls = settings.security == TSecurity::kTls;
  const std::string url = std::string(tls ? "smtps://" : "smtp://") +
                          (settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host) +
                          ":" + std::to_string(settings.port);
  const std::string from = "<" + AddressOf(settings.from) + ">";
  // upload and errorText stay on this stack frame for the whole perform, because the handle keeps
  // pointers to both.
  TUpload upload{messageText};
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  // NOSIGNAL stops libcurl from using signals for its time-outs, which is required when this runs
  // on a worker thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 120L);
  // Only the mail protocols: a host text can never turn this into another kind of request.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // CURLUSESSL_ALL makes STARTTLS mandatory: the transfer fails instead of going on in plain text.
  if (settings.security == TSecurity::kStartTls) curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  // Without a user no login is attempted, and the password is never handed to libcurl.
  if (!settings.user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, settings.password.c_str());
  }
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadUpload);
  curl_easy_setopt(h, CURLOPT_READDATA, &upload);
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  if (cancel) {
    // libcurl calls the progress callback only when NOPROGRESS is 0.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
    // The const_cast is needed only because the option takes void*; Progress reads the flag
    // through a const pointer.
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  }
  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK) {
    result.sent = true;
    return result;
  }
  long response = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response);
  // A 421 reply (service not available) counts as a server failure even when libcurl's code is not
  // in the list.
  result.serverFailed = IsServerFailure(code) || response == 421;
  result.error = errorText[0] ? errorText : curl_easy_strerror(code);
  // The reply code is appended only when the text does not already contain it, so "550" is never
  // shown twice.
  if (response > 0 && result.error.find(std::to_string(response)) == std::string::npos) {
    result.error += " (server answer " + std::to_string(response) + ")";
  }
  return result;
}

}  // namespace mail
